// The walk over a window: the creation pass, the hot-key pass and the step
// that translates one control of each kind.
#include "KymPrevod.h"

#include "TranslationManager.h"

#include "core/DataSetModel.h"
#include "platform/AppPaths.h"
#include "platform/Errors.h"
#include "platform/Regional.h"
#include "uikit/Components.h"
#include "uikit/Panel.h"
#include "uikit/RadioGroup.h"
#include "uikit/SloDial3.h"
#include "uikit/XPanel.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

namespace {

// Shows the translator which control is asked about; the colours come back
// when it goes.
class WriteModeHighlight {
public:
    enum class Style { None, RedBackground, RedText };
    // With on false or Style::None, m_widget stays null and the destructor does nothing, so
    // callers create the object in either mode and let the flag decide.
    WriteModeHighlight(QWidget* widget, Style style, bool on)
        : m_widget(on && style != Style::None ? widget : nullptr) {
        if (!m_widget)
            return;
        // Palette and auto-fill flag are both saved before the first change, since the destructor
        // puts back this pair.
        m_palette = widget->palette();
        m_autoFill = widget->autoFillBackground();
        QPalette p = m_palette;
        if (style == Style::RedBackground) {
            p.setColor(QPalette::Window, Qt::red);
            p.setColor(QPalette::WindowText, Qt::black);
            // A child widget normally lets its parent's background show through, so the red Window
            // colour needs auto-fill to be seen.
            widget->setAutoFillBackground(true);
        } else {
            p.setColor(QPalette::ButtonText, Qt::red);
        }
        widget->setPalette(p);
    }
    ~WriteModeHighlight() {
        if (!m_widget)
            return;
        m_widget->setPalette(m_palette);
        m_widget->setAutoFillBackground(m_autoFill);
    }
    WriteModeHighlight(const WriteModeHighlight&) = delete;
    WriteModeHighlight& operator=(const WriteModeHighlight&) = delete;

private:
    // A QPointer turns null when its widget is deleted, so a control destroyed while the
    // translator is being asked is not touched by the destructor.
    QPointer<QWidget> m_widget;
    QPalette m_palette;
    bool m_autoFill = false;
};

// "name=value" lines, one per window, with the last duration of its pass.
void writeTiming(const QString& path, const QString& window, qint64 ms) {
    // The old lines are kept and only the window's own line changes; a file that does not open for
    // reading gives an empty list, and the log starts afresh.
    QStringList lines;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        lines =
            QString::fromUtf8(file.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
        file.close();
    }
    // The duration is added to midnight of a fixed day to be formatted as a time: 83456 ms is 0 h
    // 1 min 23 s 456 ms. QTime wraps at 24 hours.
    const QString value = Regional::system().formatDateTime(
        QStringLiteral("hh:nn:ss:zzz"), QDateTime(QDate(2000, 1, 1), QTime(0, 0).addMSecs(int(ms))));
    bool found = false;
    // There is no break after a match, so a window listed twice gets the new value in both lines.
    // Names match without regard to case, and the line takes the spelling of this call.
    for (QString& line : lines)
        if (line.section(u'=', 0, 0).compare(window, Qt::CaseInsensitive) == 0) {
            line = window + u'=' + value;
            found = true;
        }
    if (!found)
        lines << window + u'=' + value;
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
}

}  // namespace

void TKymPrevod::TranslateOwnerForm(QObject* owner) {
    if (!Translation || m_busy)
        return;
    // An owner that is no top-level window gives way to the active window.
    QWidget* target = qobject_cast<QWidget*>(owner);
    if (!target || !target->isWindow())
        target = QApplication::activeWindow();
    // Tag -1 marks a window whose walk was completed. The object name is the key of the window's
    // record and cache section, so a nameless window cannot be translated.
    if (!target || tagOf(target) == -1 || target->objectName().isEmpty() ||
        target->objectName() == QStringLiteral("FKymPrevod"))
        return;
    QElapsedTimer timer;
    timer.start();
    openCache(true);
    m_cacheValid = false;
    const QString name = target->objectName();
    // Shared by the error exit and the normal one, so the cache is closed and the time logged
    // either way.
    const auto finish = [&] {
        FreeIniFile();
        writeTiming(programFile(QStringLiteral("PrevodForme.Log")), name, timer.elapsed());
    };
    // SetFormRecord may insert a record here, as WriteMode still has its configured value, and a
    // failing insert throws. Nothing but the cache is open yet, so closing it is enough before
    // passing the error on.
    try {
        SetFormRecord(name);
    } catch (...) {
        finish();
        throw;
    }
    // The order matters: the dictionary is selected by the m_formName that SetFormRecord stored,
    // and CheckCacheSection reads the change time from m_section, which must name this window
    // first.
    LoadFormDictionary();
    m_section = name;
    if (!m_formId.isEmpty())
        CheckCacheSection();
    const bool writeMode = WriteMode;
    if (writeMode)
        installHotKeys(target);
    // The title step processes pending events, which may lead to another translation request.
    // While m_busy is set, TranslateOwnerForm and PrepareCustomTranslation return at once and
    // leave the record and section of this walk alone.
    m_busy = true;
    // The creation pass follows AutoCreateTranslations instead of the configured mode. With
    // WriteMode true and AutoCreateTranslations false it records no texts; with both true it
    // records them, but OnlyCreateTranslations keeps it from asking. The saved mode returns after
    // the walk for the hot-key pass.
    WriteMode = AutoCreateTranslations;
    if (AutoCreateTranslations)
        OnlyCreateTranslations = true;
    // Keeps user input away from the window while the walk processes events.
    target->setEnabled(false);
    try {
        FormTranslation(target);
    } catch (const EKymError& e) {
        ShowMessage(QStringLiteral("Error translating form in application.\n\n") + e.message());
    }
    target->setEnabled(true);
    OnlyCreateTranslations = false;
    m_busy = false;
    WriteMode = writeMode;
    finish();
}

void TKymPrevod::TranslateActiveForm() {
    if (!Translation)
        return;
    QWidget* window = QApplication::activeWindow();
    if (!window || window->objectName().isEmpty() || window->objectName() == QStringLiteral("FKymPrevod"))
        return;
    // A completed walk left -1 here, and FormTranslation handles the window title only at 0.
    window->setProperty("Tag", 0);
    // Texts are not taken from the cache file in this pass, though those found or entered are
    // still written to it.
    m_cacheValid = false;
    m_busy = true;
    openCache(true);
    try {
        FormTranslation(window);
    } catch (const EKymError& e) {
        ShowMessage(QStringLiteral("Error translating application.\n\n") + e.message());
    }
    m_busy = false;
    FreeIniFile();
}

void TKymPrevod::installHotKeys(QWidget* window) {
    // The letters are upper case because their character codes equal Qt's key codes: 'M' is 77,
    // and so is Qt::Key_M.
    const QList<QPair<QChar, std::function<void()>>> keys = {
        {u'M', [this] { OpenTranslationManagerExecute(); }},
        {u'C', [this] { HandleConstants(); }},
        {u'K',
         [this] {
             SetFormRecord(QStringLiteral("ResourceString"));
             ShowTranslationList(*this);
         }},
        {u'X',
         [this] {
             // With Translation off, GetTranslation returns the original and the T and C keys do
             // nothing; N can switch it on again through Settings.
             WriteMode = false;
             Translation = false;
         }},
        {u'T', [this] { TranslateActiveForm(); }},
        {u'N', [this] { Settings(); }},
    };
    for (const auto& [key, run] : keys) {
        auto* action = new QAction(window);  // no name: the walk leaves it alone
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key(key.unicode())));
        action->setShortcutContext(Qt::WindowShortcut);
        action->setProperty("KymPrevodHotKey", true);
        // The window owns the action, but the connection has this object as its context, so it
        // ends when the translator is destroyed before the window.
        connect(action, &QAction::triggered, this, run);
        window->addAction(action);
    }
}

bool TKymPrevod::FormTranslation(QObject* component) {
    const bool frame = isFrame(component);
    QWidget* window = qobject_cast<QWidget*>(component);
    // A frame is walked under its own record, yet m_currentForm keeps pointing to the window that
    // contains it.
    if (!frame)
        m_currentForm = window;
    // Cleared at the start of a walk, a frame's included. A request made inside a frame is still
    // set when the nested call returns, so the outer loop stops too.
    m_abortRequested = false;
    SetFormRecord(component->objectName());
    if (!Translation)
        return false;
    if (!frame && window && tagOf(window) == 0) {
        // The title is registered explicitly first, so its original is stored even if
        // GetTranslation finds a text and returns before its recording step.
        if (WriteMode)
            RegisterOriginal(QStringLiteral("Title"), window->windowTitle());
        window->setWindowTitle(GetTranslation(QStringLiteral("Title"), window->windowTitle()));
        QCoreApplication::processEvents();
        Q_EMIT onFormPrevod(m_formName, WriteMode);
    }
    for (QObject* child : ownedComponents(component)) {
        if (m_abortRequested)
            break;
        if (isFrame(child))
            FormTranslation(child);
        else
            TranslateComponent(child, WriteMode);
    }
    // A cancelled walk leaves the tag as it was, so the window does not count as translated.
    if (!m_abortRequested)
        component->setProperty("Tag", -1);
    return false;
}

// Translates one control under its object name, with suffixes for parts. The first matching branch
// wins, so the QWidget branch must stay last: labels and buttons are QWidgets too. Tag 1 exempts
// grids, labels, push buttons, check boxes, radio buttons, radio groups and TPanel captions; the
// other branches ignore it.
void TKymPrevod::TranslateComponent(QObject* component, bool writeMode) {
    const QString name = component->objectName();
    if (name.isEmpty())
        return;
    const bool tagOne = tagOf(component) == 1;
    const auto tr = [this](const QString& key, const QString& text) { return GetTranslation(key, text); };
    using Style = WriteModeHighlight::Style;

    if (auto* action = qobject_cast<QAction*>(component)) {
        if (!action->isSeparator() && action->text() != QStringLiteral("-"))
            action->setText(tr(name, action->text()));
    } else if (auto* menu = qobject_cast<QMenu*>(component)) {
        menu->setTitle(tr(name, menu->title()));
    } else if (auto* grid = qobject_cast<QTableView*>(component)) {
        auto* model = qobject_cast<DataSetModel*>(grid->model());
        if (tagOne || !model)
            return;
        // Columns are keyed by field name, not position, so reordering them keeps their
        // translations: grid "Grid1" with field "NAME" gives "Grid1.Column.NAME".
        for (int c = 0; c < model->columnCount(); ++c)
            model->setColumnTitle(
                c, tr(name + QStringLiteral(".Column.") + model->columnFieldName(c), model->columnTitle(c)));
    } else if (auto* panel = qobject_cast<TXPanel*>(component)) {
        for (int i = 0; i < panel->Items.size(); ++i) {
            const QString item = panel->Items[i];
            // The leading '!' is a marker, not text. Item 2 "!Print" of panel "P1" is looked up as
            // "P1.Item.2" with "Print", and the '!' is put back before the result.
            const bool disabled = item.startsWith(u'!');
            const QString text =
                tr(name + QStringLiteral(".Item.") + QString::number(i), disabled ? item.mid(1) : item);
            panel->Items[i] = disabled ? u'!' + text : text;
        }
        panel->RefreshItems();
    } else if (auto* label = qobject_cast<QLabel*>(component)) {
        if (tagOne)
            return;
        // Must be a named local: it has to live until setText returns, because GetTranslation may
        // ask the translator in between.
        const WriteModeHighlight highlight(label, Style::RedBackground, writeMode);
        label->setText(tr(name, label->text()));
    } else if (auto* button = qobject_cast<QPushButton*>(component)) {
        if (tagOne)
            return;
        const WriteModeHighlight highlight(button, Style::RedText, writeMode);
        button->setText(tr(name, button->text()));
    } else if (auto* speed = qobject_cast<QToolButton*>(component)) {
        const WriteModeHighlight highlight(speed, Style::RedText, writeMode);
        speed->setText(tr(name, speed->text()));
        // The tool tip has a key of its own, so "Btn1" and "Btn1_Hint" are translated separately.
        if (!speed->toolTip().isEmpty())
            speed->setToolTip(tr(name + QStringLiteral("_Hint"), speed->toolTip()));
    } else if (auto* check = qobject_cast<QCheckBox*>(component)) {
        if (tagOne)
            return;
        const WriteModeHighlight highlight(check, Style::RedBackground, writeMode);
        check->setText(tr(name, check->text()));
    } else if (auto* radio = qobject_cast<QRadioButton*>(component)) {
        if (tagOne)
            return;
        const WriteModeHighlight highlight(radio, Style::RedBackground, writeMode);
        radio->setText(tr(name, radio->text()));
    } else if (auto* group = qobject_cast<TRadioGroup*>(component)) {
        if (tagOne)
            return;
        if (!group->title().isEmpty())
            group->setTitle(tr(name, group->title()));
        QStringList items = group->Items();
        // Items are keyed by position, "Group1_0", "Group1_1" and so on, so inserting one in the
        // middle shifts the keys of those after it.
        for (int i = 0; i < items.size(); ++i)
            items[i] = tr(name + u'_' + QString::number(i), items[i]);
        group->setItems(items);
    } else if (auto* box = qobject_cast<QGroupBox*>(component)) {
        box->setTitle(tr(name, box->title()));
    } else if (auto* captioned = qobject_cast<TPanel*>(component)) {
        if (!tagOne && !captioned->Caption().isEmpty())
            captioned->setCaption(tr(name, captioned->Caption()));
    } else if (auto* page = qobject_cast<QWidget*>(component)) {
        // A tab page: its caption is the tab's text.
        auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
        // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
        // grandparent. For other plain widgets the index stays -1 and nothing changes.
        auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        const int index = tabs ? tabs->indexOf(page) : -1;
        if (index >= 0)
            tabs->setTabText(index, tr(name, tabs->tabText(index)));
    }
}
