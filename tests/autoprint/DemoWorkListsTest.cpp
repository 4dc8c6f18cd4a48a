// The demo's processing runs as a clerk gathers them in the window: every
// column of their work lists carries a label in the clerk's language, never
// the raw name of the database column.
#include "autoprint/AutoPrinting.h"

#include "DemoInstallation.h"
#include "TestDataModule.h"

#include "core/Data.h"
#include "uikit/ACComboBox.h"
#include "uikit/DateEdit.h"

#include <QListWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class DemoWorkListsTest : public OnBothDataModules {
protected:
    void SetUp() override {
        OnBothDataModules::SetUp();
        InstallDemo(module());
        start();
    }
};

TEST_P(DemoWorkListsTest, EveryColumnOfTheDemosWorkListsIsLabelled) {
    TFAutoPrinting window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const auto& [run, day] : {std::pair{"1", QDate(2024, 1, 1)}, std::pair{"2", QDate(2023, 1, 5)}}) {
        SCOPED_TRACE(run);
        window.Idreport->SelectByKey(QString::fromLatin1(run));
        window.Dan->setDateValue(day);
        if (window.DanDo->isVisible())
            window.DanDo->setDateValue(QDate(2024, 12, 31));
        for (int i = 0; i < window.lbSfDjv->count(); ++i)
            window.lbSfDjv->item(i)->setCheckState(Qt::Checked);
        QTest::mouseClick(window.bGetData, Qt::LeftButton);
        const QAbstractItemModel* model = window.DBGrid1->model();
        ASSERT_GT(model->rowCount(), 0);
        const DataSet* rows = window.Job.WorkList();
        for (int c = 0; c < rows->fieldCount(); ++c) {
            const QString name = rows->fields()[c].name;
            const QString shown = model->headerData(c, Qt::Horizontal).toString();
            EXPECT_TRUE(shown != name && shown != name.toUpper() && shown != name.toLower()) << name.toStdString();
        }
    }
}

CRPRINT_ON_BOTH_DATA_MODULES(DemoWorkListsTest);

}  // namespace
