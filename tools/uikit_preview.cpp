// Shows the kit's date edit with its "?" button and the calendar pop-up
// opened on it, to look at them on a real display:
//   xvfb-run -a sh -c 'build/tools/uikit_preview & sleep 2; import -window root kit.png'

#include "uikit/CalPop.h"
#include "uikit/DateEdit.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <memory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Kit preview"));
    window.resize(320, 260);
    auto* label = new QLabel(QStringLiteral("Dan:"), &window);
    label->setGeometry(10, 14, 40, 20);
    auto* edit = new TDateEdit(&window);
    edit->setGeometry(50, 10, 100, 24);
    edit->setDateValue(QDate(2024, 9, 30));  // six weeks and the longest month name
    window.show();
    QTimer::singleShot(300, &window, [&window, edit] {
        window.activateWindow();
        edit->setFocus();
    });
    std::unique_ptr<TfrmCalPop> calendar;
    QTimer::singleShot(800, &window, [&calendar, edit] {
        calendar = std::make_unique<TfrmCalPop>(edit);
        calendar->show();
    });
    return QApplication::exec();
}
