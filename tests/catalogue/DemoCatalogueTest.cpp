// The demo installation as a new user meets it: the catalogue lists its
// categories and reports, F9 opens a report's parameter window and
// "Pregled" shows the preview.
#include "catalogue/Porocila.h"
#include "execution/PrintReport.h"
#include "reportengine/PreviewWindow.h"

#include "DemoInstallation.h"
#include "TestDataModule.h"
#include "WhenModal.h"

#include <QAbstractItemModel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

// Reads through the view's own model, so the texts come in the order the grid shows them.
QStringList firstColumn(const QTableView* grid) {
    QStringList texts;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        texts << grid->model()->index(r, 0).data().toString();
    return texts;
}

TEST(DemoCatalogue, ListsTheDemoReportsAndStartsOneToItsPreview) {
    TestDataModule module(TestServer::Sqlite);
    // The demo is installed before start(), so the catalogue finds its rows when it opens.
    InstallDemo(module);
    module.start();
    TFPorocila catalogue;
    catalogue.show();
    catalogue.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&catalogue));
    EXPECT_EQ(firstColumn(catalogue.GridKat), (QStringList{QStringLiteral("Pogodbe"), QStringLiteral("Stranke")}));
    EXPECT_EQ(firstColumn(catalogue.GridPor),
              (QStringList{QStringLiteral("Seznam pogodb"), QStringLiteral("Naročila po pogodbah"),
                           QStringLiteral("Tečajnica"), QStringLiteral("Izpisek naročil")}));

    QString title;
    int pages = 0;
    // Must exist before F9 is pressed: the key press returns only once the parameter window has
    // closed. Title and page count are kept outside, to be checked afterwards.
    WhenModal<TFPrintReport> parameters([&](TFPrintReport& window) {
        title = window.windowTitle();
        window.BPregled->click();
        // Without a visible preview pages stays 0 and the check for at least one page fails.
        if (PreviewWindow* preview = window.CR.Preview(); preview && preview->isVisible())
            pages = preview->pageCount();
        // The job is closed before the window that owns CR; reject() then ends the modal loop.
        window.CR.CloseJob();
        window.reject();
    });
    // No row is chosen first, so F9 takes the catalogue's current report, "Seznam pogodb", the
    // first in the grid.
    QTest::keyClick(&catalogue, Qt::Key_F9);
    EXPECT_TRUE(title.contains(QStringLiteral("Seznam pogodb"))) << title.toStdString();
    EXPECT_GE(pages, 1);
    EXPECT_TRUE(module.dialogs.texts().isEmpty()) << module.dialogs.texts().join(u'\n').toStdString();
}

}  // namespace
