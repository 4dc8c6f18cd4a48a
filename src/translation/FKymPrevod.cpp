/*
 * One dialog with three stacked pages edits the translation of a single text, lists the texts of a
 * form and keeps the languages. A public entry method fills its page, makes it current and runs
 * the dialog until it closes, after which the results are read from the widgets and flags. A text
 * opened from the list does not start a second run: m_listMode marks this case and decides whether
 * saving or cancelling goes back to the list or closes the window. The queries are narrowed by
 * FormId and Language, and their rows stay in members because the grid models are given pointers
 * to them. The list page can also write transfer commands to an ini file and the translation
 * tables to an SQL script.
 */
#include "FKymPrevod.h"

#include "core/SqlExport.h"

#include "KymPrevod.h"
#include "TranslationSql.h"

#include "core/Data.h"
#include "core/DataSetModel.h"
#include "core/EditedRowSave.h"
#include "core/SqlText.h"
#include "platform/AppPaths.h"
#include "platform/FileDialog.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"
#include "uikit/ACComboBox.h"
#include "uikit/Panel.h"
#include "uikit/SloDial3.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kDefaultFile = QStringLiteral("Translations.sql");
// The combo boxes are filled with these texts, and the chosen text is later compared with the same
// constants to tell the commands apart, so a changed wording has to be changed here and nowhere
// else.
const QString kAllForms = QStringLiteral("ALL FORMS"), kCurrentForm = QStringLiteral("CURRENT FORM");
const QString kTransfer = QStringLiteral("TRANSFER TRANSLATIONS"), kDelete = QStringLiteral("DELETE TRANSLATIONS");

// Everything after the first line break is dropped, both from what is stored and from what is
// handed back: "Save\nnow" becomes "Save".
QString firstLine(const QString& text) { return text.section(u'\n', 0, 0); }

QString withoutAmpersands(QString text) { return text.remove(u'&'); }

Database& db() {
    // A query without the data module ends in an EDatabaseError with a readable message instead of
    // a null pointer access.
    if (!D)
        throw EDatabaseError(QStringLiteral("Povezava z bazo ni odprta."));
    return D->DB;
}

template <typename T>
T* named(T* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

// A memo that takes at most `limit` characters.
QPlainTextEdit* memo(const QString& name, int limit, QWidget* owner) {
    auto* edit = named(new QPlainTextEdit(owner), name);
    // Setting the shortened text fires textChanged again, but that second pass finds the text
    // within the limit and stops. With a limit of 250, a text of 251 characters loses its last
    // one. The cut also applies to text set by the program, not just to typing.
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, limit] {
        const QString text = edit->toPlainText();
        if (text.size() > limit)
            edit->setPlainText(text.left(limit));
    });
    return edit;
}

QTableView* grid(const QString& name, DataSetModel* model, QWidget* owner) {
    auto* view = named(new QTableView(owner), name);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are not edited in place; changes go through the memos and edit fields, where they are
    // checked and saved.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

// The grid's columns: field, title, width in characters.
void dress(DataSet& rows, const QList<std::tuple<QString, QString, int>>& columns) {
    for (const auto& [field, title, width] : columns) {
        // A field that the result set does not have is passed over, so the column list may name
        // more than the query returns.
        const int index = rows.indexOf(field);
        if (index < 0)
            continue;
        rows.fieldDef(index).displayLabel = title;
        rows.fieldDef(index).displayWidth = width;
    }
}

void fitColumns(QTableView* view, const DataSetModel* model) {
    const int character = view->fontMetrics().averageCharWidth();
    // The width is in average characters plus 8 pixels for the margins, and never under four
    // characters: with 7 pixels a character, a width of 15 gives 15 * 7 + 8 = 113 pixels, and a
    // width of 2 gives 4 * 7 + 8 = 36.
    for (int c = 0; c < model->columnCount(); ++c)
        view->setColumnWidth(c, qMax(4, model->displayWidth(c)) * character + 8);
}

}  // namespace

// Takes over the state of the translator object that opens the window. The three models are
// created in the initializer list because the page builders hand them to their grids.
TFKymPrevod::TFKymPrevod(const TKymPrevod& prevod, QWidget* parent)
    : QDialog(parent),
      DatabaseName(prevod.DatabaseName),
      Language(prevod.Language()),
      LanguageText(prevod.LanguageText),
      FormId(prevod.GetFormId()),
      OrgId(prevod.OrgId()),
      ProgramName(prevod.ProgramName),
      CurrentForm(prevod.CurrentForm()),
      m_listModel(new DataSetModel(this)),
      m_suggestionModel(new DataSetModel(this)),
      m_languageModel(new DataSetModel(this)) {
    setObjectName(QStringLiteral("FKymPrevod"));
    setWindowTitle(QStringLiteral("Form translation..."));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl = named(new QStackedWidget(this), QStringLiteral("PageControl1"));
    layout->addWidget(PageControl);
    // Pages are later selected by their widget pointer, not by their index, so their order here
    // only decides which one is current at first: the translation page.
    PageControl->addWidget(buildTranslationPage());
    PageControl->addWidget(buildLanguagePage());
    PageControl->addWidget(buildListPage());
    addActions();
    resize(620, 420);
    // The window is centred by half its own size, so the resize has to come first. Without a
    // primary screen the position is left to the window system.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TFKymPrevod::~TFKymPrevod() {
    // the grids outlive the rows they show while the window's children go
    for (DataSetModel* model : {m_listModel, m_suggestionModel, m_languageModel})
        model->setDataSet(nullptr);
}

QWidget* TFKymPrevod::buildTranslationPage() {
    TSTranslation = named(new QWidget, QStringLiteral("TSTranslation"));
    auto* page = new QVBoxLayout(TSTranslation);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    PForm = named(new TPanel(TSTranslation), QStringLiteral("PForm"));
    QFont bold = PForm->font();
    bold.setBold(true);
    PForm->setFont(bold);
    PControl = named(new TPanel(TSTranslation), QStringLiteral("PControl"));
    header->addWidget(PForm, 1);
    header->addWidget(PControl, 1);
    page->addLayout(header);

    auto* body = new QGridLayout;
    body->setContentsMargins(8, 8, 8, 8);
    body->addWidget(new QLabel(QStringLiteral("Original text"), TSTranslation), 0, 0);
    auto* cancelEnd = named(new QToolButton(TSTranslation), QStringLiteral("SBCancelAndEnd"));
    cancelEnd->setText(QStringLiteral("X"));
    cancelEnd->setToolTip(QStringLiteral("Cancel and end"));
    cancelEnd->setAutoRaise(true);
    connect(cancelEnd, &QToolButton::clicked, this, &TFKymPrevod::CancelAndEnd);
    body->addWidget(cancelEnd, 0, 1, Qt::AlignRight);
    MOriginal = memo(QStringLiteral("MOriginal"), 250, TSTranslation);
    // The original is only shown, but its memo is also read back: its first line is the answer
    // when the translation is not saved.
    MOriginal->setReadOnly(true);
    body->addWidget(MOriginal, 1, 0, 1, 2);
    body->addWidget(new QLabel(QStringLiteral("Translation text"), TSTranslation), 2, 0);
    MTranslation = memo(QStringLiteral("MTranslation"), 250, TSTranslation);
    body->addWidget(MTranslation, 3, 0, 1, 2);

    PSug = named(new QWidget(TSTranslation), QStringLiteral("PSug"));
    auto* suggestions = new QVBoxLayout(PSug);
    suggestions->setContentsMargins(0, 0, 0, 0);
    suggestions->addWidget(new QLabel(QStringLiteral("Suggestions F10"), PSug));
    DBGrid3 = grid(QStringLiteral("DBGrid3"), m_suggestionModel, PSug);
    DBGrid3->horizontalHeader()->hide();
    DBGrid3->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* select = new QAction(QStringLiteral("Select"), DBGrid3);
    connect(select, &QAction::triggered, this, &TFKymPrevod::UseSuggestion);
    DBGrid3->addAction(select);
    // Double click, the context menu and F10 all end in UseSuggestion, which takes the current
    // row; the index sent by the signal is not needed, since the click has already made that row
    // current.
    connect(DBGrid3, &QTableView::doubleClicked, this, &TFKymPrevod::UseSuggestion);
    suggestions->addWidget(DBGrid3);
    PSug->hide();
    body->addWidget(PSug, 0, 2, 4, 1);
    PSug->setMinimumWidth(200);  // beside the memos only while it is shown
    page->addLayout(body, 1);

    // The navy strip with Save and Cancel.
    auto* strip = named(new QWidget(TSTranslation), QStringLiteral("PButtons"));
    strip->setAutoFillBackground(true);
    QPalette navy = strip->palette();
    navy.setColor(QPalette::Window, QColor(0, 0, 128));
    navy.setColor(QPalette::ButtonText, Qt::yellow);
    navy.setColor(QPalette::WindowText, Qt::yellow);
    strip->setPalette(navy);
    auto* buttons = new QHBoxLayout(strip);
    buttons->addStretch();
    for (const auto& [name, text, run] :
         {std::tuple{QStringLiteral("SBSave"), QStringLiteral("Save"), &TFKymPrevod::Save},
          std::tuple{QStringLiteral("SBCancel"), QStringLiteral("Cancel"), &TFKymPrevod::Cancel}}) {
        auto* button = named(new QToolButton(strip), name);
        button->setText(text);
        button->setAutoRaise(true);
        button->setFont(bold);
        button->setPalette(navy);
        connect(button, &QToolButton::clicked, this, run);
        buttons->addWidget(button);
    }
    page->addWidget(strip);

    auto* status = named(new QStatusBar(TSTranslation), QStringLiteral("SB"));
    status->setSizeGripEnabled(false);
    SBLanguage = new QLabel(TSTranslation);
    status->addWidget(new QLabel(QStringLiteral("Language:"), TSTranslation));
    status->addWidget(SBLanguage, 1);
    status->addWidget(new QLabel(QStringLiteral("F9 Save"), TSTranslation));
    status->addWidget(new QLabel(QStringLiteral("Esc Cancel"), TSTranslation));
    page->addWidget(status);
    return TSTranslation;
}

QWidget* TFKymPrevod::buildLanguagePage() {
    TSLanguage = named(new QWidget, QStringLiteral("TSLanguage"));
    auto* page = new QGridLayout(TSLanguage);
    page->addWidget(new QLabel(QStringLiteral("Translation language"), TSLanguage), 0, 0);
    CBTransLanguage = named(new TACComboBox(TSLanguage), QStringLiteral("CBTransLanguage"));
    CBTransLanguage->ExactMatch = true;
    connect(CBTransLanguage, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        // Items read "code description", so the part before the first space is the code. Text that
        // matches no item has index -1 and leaves Language as it was.
        if (CBTransLanguage->currentIndex() >= 0 && !text.isEmpty())
            Language = text.section(u' ', 0, 0);
    });
    page->addWidget(CBTransLanguage, 0, 1, 1, 3);
    CBTranslation =
        named(new QCheckBox(QStringLiteral("Start program translation"), TSLanguage), QStringLiteral("CBTranslation"));
    CBWriteMode =
        named(new QCheckBox(QStringLiteral("Translation write mode"), TSLanguage), QStringLiteral("CBWriteMode"));
    page->addWidget(CBTranslation, 1, 1, 1, 3);
    page->addWidget(CBWriteMode, 2, 1, 1, 3);
    DBGrid2 = grid(QStringLiteral("DBGrid2"), m_languageModel, TSLanguage);
    page->addWidget(DBGrid2, 3, 0, 1, 4);
    page->addWidget(new QLabel(QStringLiteral("Code"), TSLanguage), 4, 0);
    eKoda_jezika = named(new QLineEdit(TSLanguage), QStringLiteral("eKoda_jezika"));
    eKoda_jezika->setMaxLength(5);
    connect(eKoda_jezika, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int cursor = eKoda_jezika->cursorPosition();
        // setText does not emit textEdited, so this does not call itself again. It does move the
        // cursor to the end, which is why the position is put back; otherwise typing in the middle
        // of a code would jump.
        eKoda_jezika->setText(text.toUpper());
        eKoda_jezika->setCursorPosition(cursor);
    });
    page->addWidget(eKoda_jezika, 4, 1);
    page->addWidget(new QLabel(QStringLiteral("Descriprion"), TSLanguage), 5, 0);
    eOpis = named(new QLineEdit(TSLanguage), QStringLiteral("eOpis"));
    eOpis->setMaxLength(50);
    connect(eOpis, &QLineEdit::textEdited, this, [this] {
        // While Insert is enabled a new language is being typed in, and an update would have no
        // row to change. Only a description edited outside that state enables Update.
        if (!BInsert->isEnabled())
            BUpdate->setEnabled(true);
    });
    page->addWidget(eOpis, 5, 1, 1, 3);
    auto* buttons = new QHBoxLayout;
    BNew = named(new QPushButton(QStringLiteral("New"), TSLanguage), QStringLiteral("BNew"));
    BInsert = named(new QPushButton(QStringLiteral("Insert"), TSLanguage), QStringLiteral("BInsert"));
    BUpdate = named(new QPushButton(QStringLiteral("Update"), TSLanguage), QStringLiteral("BUpdate"));
    // Both start disabled: New enables Insert, and editing the description enables Update.
    BInsert->setEnabled(false);
    BUpdate->setEnabled(false);
    connect(BNew, &QPushButton::clicked, this, &TFKymPrevod::newLanguage);
    connect(BInsert, &QPushButton::clicked, this, &TFKymPrevod::insertLanguage);
    connect(BUpdate, &QPushButton::clicked, this, &TFKymPrevod::updateLanguage);
    buttons->addStretch();
    buttons->addWidget(BNew);
    buttons->addWidget(BInsert);
    buttons->addWidget(BUpdate);
    page->addLayout(buttons, 6, 0, 1, 4);
    page->setColumnStretch(3, 1);
    return TSLanguage;
}

QWidget* TFKymPrevod::buildListPage() {
    TSTransList = named(new QWidget, QStringLiteral("TSTransList"));
    auto* page = new QVBoxLayout(TSTransList);
    page->setContentsMargins(0, 0, 0, 0);
    PFormList = named(new TPanel(TSTransList), QStringLiteral("PFormList"));
    QFont bold = PFormList->font();
    bold.setBold(true);
    PFormList->setFont(bold);
    page->addWidget(PFormList);

    auto* tools = new QHBoxLayout;
    tools->setContentsMargins(6, 2, 6, 2);
    BTranslate = named(new QPushButton(QStringLiteral("Translate"), TSTransList), QStringLiteral("BTranslate"));
    BClear = named(new QPushButton(QStringLiteral("Clear translat."), TSTransList), QStringLiteral("BClear"));
    BClear->hide();
    CBTransfer = named(new QCheckBox(QStringLiteral("Transfer translations manager"), TSTransList),
                       QStringLiteral("CBTransfer"));
    BUntranslated =
        named(new QPushButton(QStringLiteral("Untranslated"), TSTransList), QStringLiteral("BUntranslated"));
    BTranslated = named(new QPushButton(QStringLiteral("Translated"), TSTransList), QStringLiteral("BTranslated"));
    for (QPushButton* toggle : {BUntranslated, BTranslated}) {
        toggle->setCheckable(true);
        // Exclusive among the buttons of the same parent, so exactly one of the two lists is
        // chosen and loadList needs to look at BTranslated alone.
        toggle->setAutoExclusive(true);
        connect(toggle, &QPushButton::clicked, this, [this] {
            // Switching between the two lists starts again without a sort order, while a reload of
            // the same list keeps it.
            m_sort.clear();
            loadList();
        });
    }
    // setChecked does not emit clicked, so no query runs while the window is still being built.
    BUntranslated->setChecked(true);
    connect(BTranslate, &QPushButton::clicked, this, &TFKymPrevod::TranslateSelected);
    connect(BClear, &QPushButton::clicked, this, &TFKymPrevod::ClearTranslations);
    tools->addWidget(BTranslate);
    tools->addWidget(BClear);
    tools->addWidget(CBTransfer);
    tools->addStretch();
    tools->addWidget(BUntranslated);
    tools->addWidget(BTranslated);
    page->addLayout(tools);

    DBGrid1 = grid(QStringLiteral("DBGrid1"), m_listModel, TSTransList);
    DBGrid1->horizontalHeader()->setSectionsClickable(true);
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, &TFKymPrevod::sortBy);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TFKymPrevod::TranslateSelected);
    // The grid's key presses pass through eventFilter, which turns Enter into opening the selected
    // text.
    DBGrid1->installEventFilter(this);
    DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* remove = new QAction(QStringLiteral("Delete translation"), DBGrid1);
    connect(remove, &QAction::triggered, this, &TFKymPrevod::DeleteTranslation);
    DBGrid1->addAction(remove);
    page->addWidget(DBGrid1, 1);

    PTransfer = named(new QWidget(TSTransList), QStringLiteral("PTransfer"));
    auto* transfer = new QGridLayout(PTransfer);
    transfer->addWidget(new QLabel(QStringLiteral("Generate command:"), PTransfer), 0, 0, 1, 2);
    transfer->addWidget(new QLabel(QStringLiteral("Applys to:"), PTransfer), 1, 0);
    CBForm = named(new QComboBox(PTransfer), QStringLiteral("CBForm"));
    CBForm->addItems({kAllForms, kCurrentForm});
    // addItems makes the first entry current, so the choice is taken back here. An index of -1
    // means that nothing is chosen yet, and the command methods then do nothing.
    CBForm->setCurrentIndex(-1);
    transfer->addWidget(CBForm, 1, 1);
    transfer->addWidget(new QLabel(QStringLiteral("Command:"), PTransfer), 2, 0);
    CBCommand = named(new QComboBox(PTransfer), QStringLiteral("CBCommand"));
    CBCommand->addItems({kTransfer, kDelete});
    CBCommand->setCurrentIndex(-1);
    transfer->addWidget(CBCommand, 2, 1);
    transfer->addWidget(new QLabel(QStringLiteral("To file:"), PTransfer), 3, 0);
    EFile = named(new QLineEdit(kDefaultFile, PTransfer), QStringLiteral("EFile"));
    transfer->addWidget(EFile, 3, 1);
    auto* browse = named(new QToolButton(PTransfer), QStringLiteral("SBFile"));
    browse->setText(QStringLiteral("..."));
    connect(browse, &QToolButton::clicked, this, &TFKymPrevod::chooseFile);
    transfer->addWidget(browse, 3, 2);
    auto* commands = new QHBoxLayout;
    for (const auto& [name, text, run] :
         {std::tuple{QStringLiteral("BApply"), QStringLiteral("Apply command"), &TFKymPrevod::ApplyCommand},
          std::tuple{QStringLiteral("BCancelCommand"), QStringLiteral("Cancel command"), &TFKymPrevod::CancelCommand},
          std::tuple{QStringLiteral("BGenerate"), QStringLiteral("Generate file"), &TFKymPrevod::GenerateFile}}) {
        auto* button = named(new QPushButton(text, PTransfer), name);
        connect(button, &QPushButton::clicked, this, run);
        commands->addWidget(button);
    }
    transfer->addLayout(commands, 4, 0, 1, 3);
    PTransfer->hide();
    connect(CBTransfer, &QCheckBox::toggled, this, [this](bool on) {
        PTransfer->setVisible(on);
        if (!on)
            return;
        // Only an empty choice gets a default, so hiding and showing the panel again keeps what
        // the user picked. The default is the current form, not all forms.
        if (CBForm->currentIndex() < 0)
            CBForm->setCurrentText(kCurrentForm);
        if (CBCommand->currentIndex() < 0)
            CBCommand->setCurrentText(kTransfer);
    });
    page->addWidget(PTransfer);

    auto* status = named(new QStatusBar(TSTransList), QStringLiteral("SB1"));
    status->setSizeGripEnabled(false);
    SB1Language = new QLabel(TSTransList);
    status->addWidget(new QLabel(QStringLiteral("Language:"), TSTransList));
    status->addWidget(SB1Language, 1);
    page->addWidget(status);
    return TSTransList;
}

// Window-wide shortcuts for commands that must work wherever the focus is. Plain Esc needs no
// entry, because QDialog turns it into reject, which is overridden here.
void TFKymPrevod::addActions() {
    const QList<std::tuple<QString, QKeySequence, void (TFKymPrevod::*)()>> actions = {
        {QStringLiteral("Save"), QKeySequence(Qt::Key_F9), &TFKymPrevod::Save},
        {QStringLiteral("CancelAndEnd"), QKeySequence(Qt::SHIFT | Qt::Key_Escape), &TFKymPrevod::CancelAndEnd},
        {QStringLiteral("AUseSugg"), QKeySequence(Qt::Key_F10), &TFKymPrevod::UseSuggestion},
        {QStringLiteral("AOnlyCreateTransl"), QKeySequence(Qt::Key_F4), &TFKymPrevod::OnlyCreate},
    };
    for (const auto& [name, key, run] : actions) {
        auto* action = named(new QAction(this), name);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, run);
        addAction(action);
    }
    auto* showClear = named(new QAction(this), QStringLiteral("ShowClear"));
    showClear->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D));
    // The button that clears all translations of the form stays hidden until this key combination
    // is pressed.
    connect(showClear, &QAction::triggered, this, [this] { BClear->show(); });
    addAction(showClear);
}

// Enter in the list opens the selected text, as a double click does. The key is reported as
// handled, because otherwise it would go on to the dialog, where Enter can press a default button.
bool TFKymPrevod::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            TranslateSelected();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Empty when the form has no row. The captions set from it are more than display: the list page's
// caption later names the section of the cache file and the form in the transfer commands.
QString TFKymPrevod::formName() const {
    const DataSet rows = db().select(QStringLiteral("SELECT FORMNAME FROM PREVOD_FORME WHERE ID_PREVODA = ") +
                                     TranslationSql::id(FormId));
    return rows.isEmpty() ? QString() : rows.field(0).asString();
}

// Code and description with a space between, such as "DE German"; a code without a row in
// PREVOD_JEZIKI gives just the code and the space.
QString TFKymPrevod::languageLine() const {
    const DataSet rows =
        db().select(QStringLiteral("SELECT OPIS FROM PREVOD_JEZIKI WHERE KODA_JEZIKA = ") + SqlString(Language));
    return Language + u' ' + (rows.isEmpty() ? QString() : rows.field(0).asString());
}

QString TFKymPrevod::cacheFile() const { return TKymPrevod::cacheFilePath(ProgramName, Language); }

// One text

TranslatorAnswer TFKymPrevod::TranslateText(const QString& key) {
    // Shows the text of one control for translation and returns what the user decided. The text is
    // found by form, control name and language together. Opened on its own, it blocks until the
    // window closes; opened from the list, it returns at once and the answer has no meaning.
    TranslatorAnswer answer;
    if (Language.isEmpty()) {
        ShowMessage(QStringLiteral("No language selected."));
        return answer;
    }
    const DataSet row = db().select(QStringLiteral("SELECT O.ORGTEXT, D.TRANSLTEXT, D.ID_PREVOD_ORG, D.ID_PREVOD_DATA, "
                                                   "D.TRANSLATED FROM PREVOD_DATA D "
                                                   "JOIN PREVOD_ORG O ON O.ID_PREVOD_ORG = D.ID_PREVOD_ORG "
                                                   "WHERE D.ID_PREVODA = ") +
                                    TranslationSql::id(FormId) + QStringLiteral(" AND D.NAME = ") + SqlString(key) +
                                    QStringLiteral(" AND D.KODA_JEZIKA = ") + SqlString(Language));
    // Without a row the window does not open, and the answer goes back as it was created, with no
    // text filled in.
    if (row.isEmpty())
        return answer;
    m_original = row.fieldByName(QStringLiteral("ORGTEXT")).asString();
    // The translation and its flag are kept as they were read, because Save passes them along as
    // the expected old values when it writes the row.
    m_translation = row.fieldByName(QStringLiteral("TRANSLTEXT")).asString();
    m_orgId = row.fieldByName(QStringLiteral("ID_PREVOD_ORG")).asString();
    m_dataId = row.fieldByName(QStringLiteral("ID_PREVOD_DATA")).asString();
    m_translated = row.fieldByName(QStringLiteral("TRANSLATED")).asString();
    MOriginal->setPlainText(m_original);
    MTranslation->setPlainText(m_translation);
    PForm->setCaption(formName());
    PControl->setCaption(key);
    PageControl->setCurrentWidget(TSTranslation);
    SBLanguage->setText(languageLine());
    // Has to be reset before the window runs: the object can show several texts in turn, and a
    // flag left from the last one would make a cancelled text count as saved.
    m_saved = false;
    loadSuggestions();
    MTranslation->setFocus();
    MTranslation->selectAll();
    // In list mode the window is already running from ShowTranslationList, so switching the page
    // is enough. A second exec inside the first would need closing twice.
    if (!m_listMode)
        exec();
    answer.cancelAndEnd = m_cancelAndEnd;
    answer.onlyCreate = m_onlyCreate;
    // A text that was not saved is answered with the original, so typed but cancelled words do not
    // get out.
    answer.text = firstLine(m_saved ? MTranslation->toPlainText() : MOriginal->toPlainText());
    return answer;
}

// The focus set by TranslateText comes before the window is visible. It is set again here with a
// zero timer, which runs in the next turn of the event loop, after the showing is complete, so the
// user can type over the selected text at once.
void TFKymPrevod::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (PageControl->currentWidget() == TSTranslation)
        QTimer::singleShot(0, this, [this] {
            MTranslation->setFocus();
            MTranslation->selectAll();
        });
}

// Offers translations already given to the same original text elsewhere. The text's own record and
// a translation equal to the present one are left out. Ampersands, which mark shortcut letters,
// are removed from the compared texts first: "&Save" looks for "Save".
void TFKymPrevod::loadSuggestions() {
    m_suggestions = db().select(QStringLiteral("SELECT DISTINCT D.TRANSLTEXT FROM PREVOD_DATA D JOIN PREVOD_ORG O ON "
                                               "O.ID_PREVOD_ORG = D.ID_PREVOD_ORG WHERE O.ORGTEXT = ") +
                                SqlString(withoutAmpersands(m_original)) + QStringLiteral(" AND D.ID_PREVOD_ORG <> ") +
                                TranslationSql::id(m_orgId) + QStringLiteral(" AND D.TRANSLTEXT <> ") +
                                SqlString(withoutAmpersands(m_translation)));
    // The member was filled anew by the query, so it is handed to the model again although the
    // address is the same; otherwise the grid would go on with what it knew of the old rows.
    m_suggestionModel->setDataSet(&m_suggestions);
    PSug->setVisible(!m_suggestions.isEmpty());
    // A selected first row lets F10 take the top suggestion without a click.
    if (!m_suggestions.isEmpty())
        DBGrid3->selectRow(0);
}

void TFKymPrevod::Save() {
    // F9 works in the whole window, so on the list and language pages it has to be ignored here.
    if (PageControl->currentWidget() != TSTranslation)
        return;
    // Only where the text is still as it was read: another translator's text is never overwritten in silence.
    const QString typed = firstLine(MTranslation->toPlainText());
    // Each field goes in with its name, the value as it was read and the new value. The flag is
    // always set to "Y", so saving an unchanged text still moves it from the untranslated to the
    // translated list.
    const SaveResult saved = SaveEditedRow({QStringLiteral("PREVOD_DATA"),
                                            QStringLiteral("ID_PREVOD_DATA"),
                                            m_dataId.toLongLong(),
                                            QStringLiteral("Prevod besedila %1").arg(PControl->Caption()),
                                            {QStringLiteral("Prevod"), QStringLiteral("Preveden")},
                                            D->MayEditCatalogue()},
                                           {{QStringLiteral("TRANSLTEXT"), m_translation, typed},
                                            {QStringLiteral("TRANSLATED"), m_translated, QStringLiteral("Y")}});
    switch (saved.outcome) {
        // The row was read again: its values become the new starting point for the next Save, and
        // the memo shows the text to continue with. The page stays open, so nothing counts as
        // saved yet.
        case SaveOutcome::Refreshed:
            m_translation = saved.fields[0].read.toString();
            m_translated = saved.fields[1].read.toString();
            MTranslation->setPlainText(saved.fields[0].now.toString());
            return;
        // Nothing was written in these cases. The page stays open with the typed text, and the
        // user may try again or cancel.
        case SaveOutcome::Kept:
        case SaveOutcome::Gone:
            return;
        case SaveOutcome::Written:
        case SaveOutcome::NothingChanged:
            break;
    }
    m_translation = typed;
    m_translated = QStringLiteral("Y");
    // The form's row gets the time of the database server, not of this computer, so times written
    // from several workstations can be compared. This also happens when the text itself was
    // unchanged.
    db().execute(QStringLiteral("UPDATE PREVOD_FORME SET DT_CHANGE = ") + D->dialect().serverTime() +
                 QStringLiteral(" WHERE ID_PREVODA = ") + TranslationSql::id(FormId));
    m_saved = true;
    // From the list, saving goes back to the refreshed list and the window runs on. Otherwise
    // accept ends the exec in TranslateText, which then reads m_saved.
    if (m_listMode) {
        const QString key = PControl->Caption();
        PageControl->setCurrentWidget(TSTransList);
        m_listMode = false;
        loadList();
        // The last row is the fallback, as a text just saved usually leaves the untranslated list.
        // With three untranslated rows, saving one leaves two, and row 1 is selected. In the
        // translated list the name is found again and its own row is selected.
        int row = m_list.recordCount() - 1;
        for (int r = 0; r < m_list.recordCount(); ++r)
            if (m_list.value(r, m_list.indexOf(QStringLiteral("NAME"))).toString().compare(key, Qt::CaseInsensitive) ==
                0)
                row = r;
        DBGrid1->selectRow(row);
        if (CurrentForm)
            CurrentForm->setProperty("Tag", 0);
        DBGrid1->setFocus();
    } else {
        accept();
    }
    PSug->hide();
}

// From the list, cancelling only leaves the text and shows the list again, without a reload since
// nothing was changed. The call to QDialog::reject is written out in full, because plain reject
// would come back here without end.
void TFKymPrevod::Cancel() {
    PSug->hide();
    if (m_listMode) {
        PageControl->setCurrentWidget(TSTransList);
        m_listMode = false;
        DBGrid1->setFocus();
        return;
    }
    QDialog::reject();
}

// Qt calls this for Esc and for closing the window, so both follow the same rule as the Cancel
// button: with a text opened from the list, they return to the list first.
void TFKymPrevod::reject() { Cancel(); }

void TFKymPrevod::CancelAndEnd() {
    // The flag is what sets this apart from a plain cancel for the caller of TranslateText. It
    // closes the window even in list mode, as it goes past the overridden reject.
    m_cancelAndEnd = true;
    QDialog::reject();
}

void TFKymPrevod::OnlyCreate() {
    // Closes the window like CancelAndEnd but with its own flag, which TranslateText passes on in
    // the answer.
    m_onlyCreate = true;
    QDialog::reject();
}

void TFKymPrevod::UseSuggestion() {
    // F10 also arrives while another page is shown; the panel then counts as not visible, since a
    // widget is visible only together with its parents.
    if (!PSug->isVisible() || m_suggestions.isEmpty())
        return;
    // With no current row the index is -1, and the first suggestion is taken. The text only goes
    // into the memo; it is stored when the user saves.
    const int row = qMax(0, DBGrid3->currentIndex().row());
    MTranslation->setPlainText(m_suggestions.value(row, 0).toString());
}

// The list

void TFKymPrevod::ShowTranslationList() {
    // Begins with the untranslated texts each time. Checking the button by code does not emit
    // clicked, so the list is loaded explicitly. The caption has to be set before the window runs,
    // because deleting, clearing and the transfer commands read the form's name from it.
    BUntranslated->setChecked(true);
    loadList();
    PFormList->setCaption(formName());
    PageControl->setCurrentWidget(TSTransList);
    SB1Language->setText(languageLine());
    exec();
    // The window can be closed while a text opened from the list is still shown. Left set, the
    // flag would keep the next TranslateText from running the window.
    m_listMode = false;
}

// Reads the form's texts in the current language, either translated or not, depending on the
// pressed button. m_sort is empty or a whole ORDER BY clause with a leading space, so it can
// simply be appended.
void TFKymPrevod::loadList() {
    m_list = db().select(
        QStringLiteral("select a.Name, b.OrgText, a.TranslText, b.id_prevod_org from prevod_data a, prevod_org b "
                       "where a.id_prevod_org = b.id_prevod_org and a.id_prevoda = ") +
        TranslationSql::id(FormId) + QStringLiteral(" and a.koda_jezika = ") + SqlString(Language) +
        QStringLiteral(" and a.Translated = ") +
        (BTranslated->isChecked() ? QStringLiteral("'Y'") : QStringLiteral("'N'")) + m_sort);
    // Titles and widths are set on the rows before the model gets them, and the columns are fitted
    // last, because fitColumns asks the model for these widths.
    dress(m_list, {{QStringLiteral("NAME"), QStringLiteral("Name"), 15},
                   {QStringLiteral("ORGTEXT"), QStringLiteral("Org. text"), 25},
                   {QStringLiteral("TRANSLTEXT"), QStringLiteral("Transl. text"), 25},
                   {QStringLiteral("ID_PREVOD_ORG"), QStringLiteral("Id"), 5}});
    m_listModel->setDataSet(&m_list);
    fitColumns(DBGrid1, m_listModel);
    if (!m_list.isEmpty())
        DBGrid1->selectRow(0);
}

void TFKymPrevod::sortBy(int column) {
    const QString field = m_listModel->columnFieldName(column);
    if (field.isEmpty())
        return;
    // ID_PREVOD_ORG exists in both joined tables, so the column needs a table prefix to be
    // unambiguous. A click on "Org. text" gives " ORDER BY b.ORGTEXT", a click on "Name" gives "
    // ORDER BY a.NAME".
    const bool orgTable = field == QStringLiteral("ORGTEXT") || field == QStringLiteral("ID_PREVOD_ORG");
    m_sort = QStringLiteral(" ORDER BY ") + (orgTable ? QStringLiteral("b.") : QStringLiteral("a.")) + field;
    loadList();
}

// Empty when no row is current, the row is out of range or the field is missing. The callers take
// an empty value as nothing selected and stop.
QString TFKymPrevod::selectedListValue(const QString& field) const {
    const int row = DBGrid1->currentIndex().row();
    const int column = m_list.indexOf(field);
    if (row < 0 || row >= m_list.recordCount() || column < 0)
        return {};
    return m_list.value(row, column).toString();
}

void TFKymPrevod::TranslateSelected() {
    const QString key = selectedListValue(QStringLiteral("NAME"));
    if (key.isEmpty())
        return;
    // Has to be set before the call, since TranslateText decides by it whether to run the window
    // itself.
    m_listMode = true;
    TranslateText(key);
}

void TFKymPrevod::DeleteTranslation() {
    const QString orgId = selectedListValue(QStringLiteral("ID_PREVOD_ORG"));
    if (orgId.isEmpty())
        return;
    // Read before the reload below, which replaces the rows that the selection points to.
    const QString key = selectedListValue(QStringLiteral("NAME"));
    // The translations go before the original text they refer to, so no row is left pointing to a
    // deleted one in between. The condition has no language in it: the text disappears in all
    // languages.
    db().execute(QStringLiteral("DELETE FROM PREVOD_DATA WHERE ID_PREVOD_ORG = ") + TranslationSql::id(orgId));
    db().execute(QStringLiteral("DELETE FROM PREVOD_ORG WHERE ID_PREVOD_ORG = ") + TranslationSql::id(orgId));
    // The cache file belongs to one program and language, with the form as section and the control
    // as key. The entry is removed so that the file does not keep a text the database no longer
    // has.
    IniFile(cacheFile()).deleteKey(PFormList->Caption(), key);
    loadList();
}

void TFKymPrevod::ClearTranslations() {
    // Dependent rows go first: translations, then original texts, then the form itself. The
    // condition is the form alone, so all its languages are cleared.
    for (const QString& table :
         {QStringLiteral("PREVOD_DATA"), QStringLiteral("PREVOD_ORG"), QStringLiteral("PREVOD_FORME")})
        db().execute(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ID_PREVODA = ") +
                     TranslationSql::id(FormId));
    IniFile(cacheFile()).eraseSection(PFormList->Caption());
    // The form's row is gone, so its id must not be used again. The window closes for the same
    // reason, as the list would show a form that no longer exists.
    FormId.clear();
    BClear->hide();
    QDialog::reject();
}

// Transfer commands

bool TFKymPrevod::commandTarget(QString* key, QString* section) const {
    // Turns the two choices into the key and section of the command file; false, with both outputs
    // untouched, when either is not chosen. "CURRENT FORM" with the caption "FMain" and "TRANSFER
    // TRANSLATIONS" give the key "FMAIN" in the section "IMPORT".
    if (CBForm->currentIndex() < 0 || CBCommand->currentIndex() < 0)
        return false;
    *key = CBForm->currentText() == kAllForms ? QStringLiteral("ALL") : PFormList->Caption().toUpper();
    *section = CBCommand->currentText() == kTransfer ? QStringLiteral("IMPORT") : QStringLiteral("DELETE");
    return true;
}

void TFKymPrevod::ApplyCommand() {
    QString key, section;
    if (!commandTarget(&key, &section))
        return;
    IniFile commands(QDir(AppPaths::programFolder()).filePath(QStringLiteral("KeldorTranslation.ini")));
    // "1" switches the command on, and CancelCommand writes "0" to the same place.
    commands.writeString(section, key, QStringLiteral("1"));
    // A delete command needs no script, so it is complete with its entry.
    if (section == QStringLiteral("DELETE")) {
        InfoDlg(QStringLiteral("Success"));
        return;
    }
    // Stored under the same key as the command, so the two can be matched: ALL=1 in IMPORT goes
    // with ALL=Translations.sql in FILES.
    commands.writeString(QStringLiteral("FILES"), key, EFile->text());
    if (ConfirmDlg(QStringLiteral("Generate sql file?")) == mrNo)
        return;
    GenerateFile();
}

void TFKymPrevod::CancelCommand() {
    QString key, section;
    if (!commandTarget(&key, &section))
        return;
    IniFile(QDir(AppPaths::programFolder()).filePath(QStringLiteral("KeldorTranslation.ini")))
        .writeString(section, key, QStringLiteral("0"));
    InfoDlg(QStringLiteral("Success"));
}

void TFKymPrevod::GenerateFile() {
    if (CBForm->currentIndex() < 0 || CBCommand->currentIndex() < 0)
        return;
    // A name without a folder lies in the program folder.
    const QString file =
        QDir(AppPaths::programFolder()).filePath(EFile->text().isEmpty() ? kDefaultFile : EFile->text());
    // Stays empty for all forms, and the selects below then read the whole tables.
    QString condition;
    if (CBForm->currentText() == kCurrentForm) {
        const DataSet id =
            db().select(QStringLiteral("SELECT ID_PREVODA FROM PREVOD_FORME WHERE RTRIM(UPPER(PROGRAMNAME)) = ") +
                        SqlString(ProgramName.toUpper()) + QStringLiteral(" AND RTRIM(UPPER(FORMNAME)) = ") +
                        SqlString(PFormList->Caption().toUpper()));
        condition = QStringLiteral(" where id_prevoda=") +
                    TranslationSql::id(id.isEmpty() ? QString() : id.field(0).asString());
    }
    // The same condition fits all three tables, as each has ID_PREVODA. The order is the reverse
    // of deleting: forms, original texts, then the translations that refer to them, so the script
    // inserts a row after those it depends on.
    for (const QString& table :
         {QStringLiteral("prevod_forme"), QStringLiteral("prevod_org"), QStringLiteral("prevod_data")})
        GenerateSql(file, table, QStringLiteral("Select * from ") + table + condition);
    InfoDlg(QStringLiteral("Success"));
}

void TFKymPrevod::chooseFile() {
    TFileDialog dialog(this, QStringLiteral("Save translations to:"), AppPaths::programFolder(),
                       QStringLiteral("Sql (*.sql);;All files (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("sql"));
    if (EFile->text() != kDefaultFile)
        dialog.selectFile(EFile->text());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        EFile->setText(QFileInfo(dialog.selectedFiles().first()).fileName());
}

void TFKymPrevod::GenerateSql(const QString& file, const QString& table, const QString& select) {
    SqlExport::AppendToScript(file, SqlExport::InsertScript(table, db().select(select)));
}

// Languages

void TFKymPrevod::ShowLanguageSettings(bool* translation, bool* writeMode, QString* language, QString* languageText) {
    // The pointers serve for both input and output: the check boxes start from the given values,
    // and all four are written when the window closes. This happens however it was closed, so
    // there is no cancelling that keeps the old values.
    CBTranslation->setChecked(*translation);
    CBWriteMode->setChecked(*writeMode);
    fillLanguageCombo();
    loadLanguages();
    PageControl->setCurrentWidget(TSLanguage);
    exec();
    // Split at the first space only: "DE German (Austria)" gives the code "DE" and the text
    // "German (Austria)". A code without a description gives an empty text.
    const QString text = CBTransLanguage->currentText();
    *language = text.section(u' ', 0, 0);
    *languageText = text.contains(u' ') ? text.section(u' ', 1) : QString();
    *translation = CBTranslation->isChecked();
    *writeMode = CBWriteMode->isChecked();
}

void TFKymPrevod::fillLanguageCombo() {
    const QString code = Language;
    const DataSet rows =
        db().select(QStringLiteral("SELECT KODA_JEZIKA, OPIS FROM PREVOD_JEZIKI ORDER BY KODA_JEZIKA"));
    // Clearing and filling the combo box changes its current text, and the connected handler would
    // then overwrite Language with whichever item happens to be current. The signals stay blocked
    // until the old code is selected again.
    QSignalBlocker block(CBTransLanguage);
    CBTransLanguage->ClearItems();
    for (int r = 0; r < rows.recordCount(); ++r)
        CBTransLanguage->AddItem(rows.value(r, 0).toString(),
                                 rows.value(r, 0).toString() + u' ' + rows.value(r, 1).toString());
    CBTransLanguage->SelectByKey(code);
    if (CBTransLanguage->currentIndex() < 0)  // a code without its row stays as it is
        CBTransLanguage->setEditText(code);
}

void TFKymPrevod::loadLanguages() {
    // Called again after an insert or update, so that the grid shows what the database now holds.
    m_languages = db().select(QStringLiteral("select * from Prevod_Jeziki"));
    dress(m_languages, {{QStringLiteral("KODA_JEZIKA"), QStringLiteral("Code"), 6},
                        {QStringLiteral("OPIS"), QStringLiteral("Description"), 30}});
    m_languageModel->setDataSet(&m_languages);
    fitColumns(DBGrid2, m_languageModel);
    // The grid keeps its selection model across reloads. Without the unique connection each reload
    // would add another one, and a single change of row would run the handler several times.
    connect(DBGrid2->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TFKymPrevod::languageRowChanged,
            Qt::UniqueConnection);
}

void TFKymPrevod::languageRowChanged() {
    const int row = DBGrid2->currentIndex().row();
    if (row < 0 || row >= m_languages.recordCount())
        return;
    // Setting the text by code does not emit textEdited, so Update stays disabled until the user
    // really edits the description. The code is locked because updateLanguage finds the row by it.
    eKoda_jezika->setText(m_languages.value(row, m_languages.indexOf(QStringLiteral("KODA_JEZIKA"))).toString());
    eOpis->setText(m_languages.value(row, m_languages.indexOf(QStringLiteral("OPIS"))).toString());
    eKoda_jezika->setEnabled(false);
    BInsert->setEnabled(false);
    BUpdate->setEnabled(false);
}

// Opens the code field, which is locked while an existing row is shown, and enables Insert. As
// long as Insert is enabled, typing a description does not enable Update.
void TFKymPrevod::newLanguage() {
    eKoda_jezika->clear();
    eOpis->clear();
    eKoda_jezika->setEnabled(true);
    eKoda_jezika->setFocus();
    BUpdate->setEnabled(false);
    BInsert->setEnabled(true);
}

void TFKymPrevod::insertLanguage() {
    // The typed texts are bound as parameters, so quotes in a description need no escaping.
    // Afterwards both the grid and the combo box are refilled, as each has its own copy of the
    // languages.
    db().execute(QStringLiteral("insert into Prevod_jeziki (koda_jezika, opis) values (:KODA, :OPIS)"),
                 {{QStringLiteral("KODA"), eKoda_jezika->text()}, {QStringLiteral("OPIS"), eOpis->text()}});
    loadLanguages();
    fillLanguageCombo();
}

void TFKymPrevod::updateLanguage() {
    // Only the description changes. The code serves as the condition, so translations stored under
    // it keep their language.
    db().execute(QStringLiteral("update Prevod_jeziki set opis = :OPIS where koda_jezika = :KODA"),
                 {{QStringLiteral("KODA"), eKoda_jezika->text()}, {QStringLiteral("OPIS"), eOpis->text()}});
    loadLanguages();
    fillLanguageCombo();
}
