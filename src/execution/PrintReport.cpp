/*
 * Builds the print window and fills it with the inputs of one report. PrepareReport() loads the
 * report's row, then CreateFields() turns its visible parameters into inputs named "S_" or "R_"
 * plus the parameter's id; the look-up maps and the search button find a field's table by that
 * name. Focus changes run through FollowFocus(), which moves the two look-up buttons from field to
 * field and records the contract and person chosen. ShowReport() is the whole path: prepare,
 * centre, run modally, then drop the report's data.
 */
#include "PrintReport.h"

#include "Iskanje.h"
#include "LookupSuggestions.h"

#include "core/Data.h"
#include "core/Lookups.h"
#include "core/SqlText.h"
#include "platform/AppPaths.h"
#include "platform/IniFile.h"
#include "platform/Printers.h"
#include "platform/Regional.h"
#include "platform/TextCodec.h"
#include "uikit/ACComboBox.h"
#include "uikit/DateEdit.h"
#include "uikit/SloDial3.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const Regional& regional() { return Regional::system(); }

// A text in the system's date format, read as a date.
std::optional<QDate> dateOf(const QString& value) {
    // No date is reported as nullopt instead of a substitute, so that each caller picks its own
    // fallback.
    QDate date;
    return regional().tryStrToDate(value.trimmed(), &date) ? std::optional<QDate>(date) : std::nullopt;
}

}  // namespace

// D has to be set up before a window is made: LQ takes its database in the initialiser list, and
// the version text and default printer are read from it below.
TFPrintReport::TFPrintReport(QWidget* parent) : TTranslatable(parent), LQ(D->DB) {
    setObjectName(QStringLiteral("FPrintReport"));
    // The window keeps the colour of active captions; its labels are white on it.
    setProperty("Tag", 100);
    QPalette caption = palette();
    caption.setColor(QPalette::Window, caption.color(QPalette::Highlight));
    setPalette(caption);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    PFields = new QWidget(this);
    PFields->setObjectName(QStringLiteral("PFields"));
    top->addWidget(PFields, 1);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedWidth(84);
    top->addWidget(Panel1);
    layout->addLayout(top, 1);

    // One pair of look-up buttons serves all the fields. They stay hidden until Edit1Enter()
    // places them beside the field that has the focus.
    sbSearch = new QToolButton(PFields);
    sbSearch->setObjectName(QStringLiteral("sbSearch"));
    sbSearch->setText(QStringLiteral("?"));
    sbDelete = new QToolButton(PFields);
    sbDelete->setObjectName(QStringLiteral("sbDelete"));
    sbDelete->setText(QStringLiteral("-"));
    for (QToolButton* b : {sbSearch, sbDelete}) {
        // Framed and bold, so that they stand out beside the field on the window's colour.
        QFont bold = b->font();
        bold.setBold(true);
        b->setFont(bold);
        b->setAutoRaise(false);
        b->setFixedWidth(15);
        // A click must not take the focus from the field. If it did, FollowFocus() would leave the
        // field, hide the buttons and clear CurrentLookupBox before the click was handled.
        b->setFocusPolicy(Qt::NoFocus);
        b->hide();
    }
    connect(sbSearch, &QToolButton::clicked, this, &TFPrintReport::sbSearchClick);
    connect(sbDelete, &QToolButton::clicked, this, &TFPrintReport::sbDeleteClick);
    lVersion = new QLabel(D->FileVersion, PFields);
    lVersion->setObjectName(QStringLiteral("lVersion"));
    // Resizing the panel moves the version label, see eventFilter().
    PFields->installEventFilter(this);
    // Focus moved by keys, the mouse or a window that came and went, even
    // into an inactive window (whose focus events come later, as activation).
    connect(qApp, &QApplication::focusChanged, this, &TFPrintReport::FollowFocus);

    const auto button = [this](const char* name, const QString& caption, int x, int y) {
        auto* b = new QPushButton(caption, Panel1);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, y, 75, 25);
        return b;
    };
    BPregled = button("BPregled", QStringLiteral("Pregled"), 5, 10);
    BTiskaj = button("BTiskaj", QStringLiteral("&Tiskaj"), 5, 40);
    bEmail = button("bEmail", QStringLiteral("&Email"), 4, 70);
    cbExport = new QComboBox(Panel1);
    cbExport->setObjectName(QStringLiteral("cbExport"));
    cbExport->addItems({QStringLiteral("PDF"), QStringLiteral("HTM"), QStringLiteral("RTF"), QStringLiteral("DOC"),
                        QStringLiteral("XLS"), QStringLiteral("RPT")});
    cbExport->setGeometry(5, 100, 75, 24);
    CBDuplex = new QCheckBox(QStringLiteral("Duplex"), Panel1);
    CBDuplex->setObjectName(QStringLiteral("CBDuplex"));
    CBDuplex->setGeometry(5, 129, 75, 16);
    auto* unitLabel = new QLabel(QStringLiteral("Šifra OE"), Panel1);
    unitLabel->setObjectName(QStringLiteral("lSfOrg"));
    unitLabel->setGeometry(6, 143, 75, 14);
    SfOrg = new TACComboBox(Panel1);
    SfOrg->setObjectName(QStringLiteral("SfOrg"));
    SfOrg->setGeometry(5, 156, 75, 24);
    BZapri = button("BZapri", QStringLiteral("&Zapri"), 5, 185);
    connect(BZapri, &QPushButton::clicked, this, &QDialog::close);
    // A run's error is shown; the window stays open.
    const auto run = [this](void (TFPrintReport::*action)()) {
        // The member pointer is captured by value because the inner function outlives this call.
        // Errors have to be caught here, since Qt does not carry exceptions through its event
        // loop.
        return [this, action] {
            try {
                (this->*action)();
            } catch (const EKymError& e) {
                ErrorDlg(e.message());
            }
        };
    };
    connect(BPregled, &QPushButton::clicked, this, run(&TFPrintReport::BPregledClick));
    connect(BTiskaj, &QPushButton::clicked, this, run(&TFPrintReport::BTiskajClick));
    connect(bEmail, &QPushButton::clicked, this, run(&TFPrintReport::bEmailClick));
    CR.WindowParent = this;  // the preview takes input while this window is modal
    // Duplex asked for in the window reaches the printer the pages go to.
    connect(&CR, &TCrpe::OnPrinterSend, this, [this](QPrinter& printer) {
        if (CBDuplex->isChecked())
            printer.setDuplex(QPrinter::DuplexLongSide);
    });
    // Every job leaves its activity record.
    connect(&CR, &TCrpe::wOnStartEvent, this, [this] {
        // ReportQuery is empty outside a prepared report, and a job started then has no row to
        // record.
        if (ReportQuery && !ReportQuery->IsEmpty())
            D->LogRecordChange(ReportQuery->data(), QStringLiteral("P"), QStringLiteral("ID_POROCILA"),
                               QStringLiteral("POROCILA"));
    });
    for (QPushButton* b : {BPregled, BTiskaj}) {  // the printer of this run
        b->setContextMenuPolicy(Qt::ActionsContextMenu);
        auto* choose = new QAction(QStringLiteral("Select printer"), b);
        connect(choose, &QAction::triggered, this, [this] {
            // The choice is remembered only when PrinterSetup() returns true; otherwise the
            // earlier printer stays.
            if (CR.PrinterSetup(this))
                ChosenPrinter = CR.Printer.Name;
        });
        b->addAction(choose);
    }

    pPrinter = new QWidget(this);
    pPrinter->setObjectName(QStringLiteral("pPrinter"));
    pPrinter->setFixedHeight(28);
    auto* printerRow = new QHBoxLayout(pPrinter);
    printerRow->setContentsMargins(5, 2, 5, 2);
    printerRow->addWidget(new QLabel(QStringLiteral("Tiskalnik"), pPrinter));
    cbPrinter = new QComboBox(pPrinter);
    cbPrinter->setObjectName(QStringLiteral("cbPrinter"));
    printerRow->addWidget(cbPrinter, 1);
    layout->addWidget(pPrinter);

    SB = new QStatusBar(this);
    SB->setObjectName(QStringLiteral("SB"));
    SB->setSizeGripEnabled(false);
    const QList<QPair<int, QString>> panels = {{200, QString()},
                                               {50, QStringLiteral("SQL")},
                                               {50, QStringLiteral("100 %")},
                                               {50, QStringLiteral("99/99")},
                                               {50, QString()}};
    for (const auto& [width, initial] : panels) {
        auto* panel = new QLabel(initial, SB);
        panel->setFixedWidth(width);
        SB->addWidget(panel);
        SBPanels << panel;
    }
    SB->hide();
    layout->addWidget(SB);

    // The keys click the buttons instead of calling the routines. A disabled button therefore
    // ignores its key, as "Tiskaj" does for a data report, and errors go through the same handler
    // as a mouse click.
    const QList<QPair<QKeySequence, std::function<void()>>> keys = {
        {QKeySequence(Qt::CTRL | Qt::Key_F9), [this] { BPregled->click(); }},
        {QKeySequence(Qt::Key_F9), [this] { BTiskaj->click(); }},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] { VKlopStatusExecute(); }},
    };
    for (const auto& [key, run] : keys) {
        auto* action = new QAction(this);
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, run);
        addAction(action);
    }
    resize(479, 266);

    // FormCreate
    ChosenPrinter.clear();
    PersonCode.clear();
    ContractId.clear();
    // The printer row is hidden for other versions, but its list is filled all the same.
    pPrinter->setVisible(D->CrystalVersion == QStringLiteral("11"));
    FillUnitCombo(*SfOrg);
    // The signal activated comes only from the user's choice, so filling the list and setting the
    // default below do not count as choosing a printer.
    connect(cbPrinter, &QComboBox::activated, this, &TFPrintReport::cbPrinterClick);
    cbPrinter->addItems(Printers::names());
    cbPrinter->setCurrentText(D->DefaultPrinter());

    // Stays last, when all the child widgets exist and have their names.
    AfterConstruction();
}

TFPrintReport::~TFPrintReport() {
    // The dialog's own destructor hides it and moves the focus: this part of it is gone by then.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    CR.CloseJob();
}

// Without a chosen unit the key is "0", so conditions and formulas built on the unit never get an
// empty value.
QString TFPrintReport::unit() const {
    const QString key = SfOrg->SelectedKey();
    return key.isEmpty() ? QStringLiteral("0") : key;
}

// Loads everything the window needs to know about a report. An unknown id is reported to the user
// and gives false, with no ReportQuery and the earlier title and fields left as they were; nothing
// is assigned before the row is found.
bool TFPrintReport::PrepareReport(int reportId) {
    ReportQuery = std::make_unique<TLangQuery>(D->DB);
    ReportQuery->FromClause = QStringLiteral("Porocila");
    ReportQuery->AddCondition(QString(), QStringLiteral("id_porocila"), u'I', QString::number(reportId));
    ReportQuery->Open();
    if (ReportQuery->IsEmpty()) {
        // An empty query is dropped, so a test of the pointer alone tells whether a report is
        // prepared.
        ReportQuery.reset();
        ErrorDlg(QStringLiteral("Ne najdem željenega poročila (%1).").arg(reportId));
        return false;
    }
    // RetrieveFormulas() fills CompanyLines only when it is empty, so lines left from another
    // report would be printed again.
    CompanyLines.clear();
    FilterLines.clear();
    ReportId = reportId;
    const DataSet& report = ReportQuery->data();
    // Files of the report folder, found whatever their letter case; "\" separates folders.
    const auto reportFolderFile = [](const QString& name) {
        // A report without such a file keeps an empty path; the folder is searched only for a real
        // name.
        return name.trimmed().isEmpty() ? QString() : AppPaths::findFile(D->ReportDir, name.trimmed());
    };
    ReportFile = reportFolderFile(report.textAt(0, QStringLiteral("DATOTEKA_POR")));
    Title = report.textAt(0, QStringLiteral("NASLOV_POR")).trimmed();
    ScriptFile = reportFolderFile(report.textAt(0, QStringLiteral("OPIS_POROCILA")));
    // The top of the first input row. It has to be set before CreateFields(), which places each
    // row at NextTop and moves it on by 27.
    NextTop = 15;
    // A data report is shown with "Pregled" only.
    for (QWidget* output :
         {static_cast<QWidget*>(BTiskaj), static_cast<QWidget*>(bEmail), static_cast<QWidget*>(cbExport)})
        output->setEnabled(!IsSqlReport());
    // Reads ReportId for its query, so the id must already be assigned.
    CreateFields();
    StoredFilter = report.textAt(0, QStringLiteral("FILTER_POROCILA"));
    setWindowTitle(QString::number(reportId) + u' ' + Title);
    return true;
}

void TFPrintReport::ShowReport(int reportId) {
    if (!PrepareReport(reportId))
        return;
    // Shifts the window by the distance between the two centres: at (100, 80) with its frame's
    // centre at (340, 220), on a screen centred at (960, 520), it moves to (720, 380). Working
    // with the frame counts the title bar too.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - frameGeometry().center() + pos());
    // Blocks until the window closes. The report's row must live that long because the buttons and
    // the activity record use it.
    exec();
    CompanyLines.clear();
    FilterLines.clear();
    ReportQuery.reset();
}

// Gives an input its name, place and colours. The name has to be final here, since callers use it
// at once as the key of the look-up maps. The window's palette would pass its caption colours on
// to the input, so the text is set to black explicitly.
QWidget* TFPrintReport::addInput(QWidget* input, const QString& name, int left, int width) {
    input->setObjectName(name);
    input->setGeometry(left, NextTop, width, 21);
    QPalette p = input->palette();
    p.setColor(QPalette::Base, palette().color(QPalette::Base));
    p.setColor(QPalette::Text, Qt::black);
    input->setPalette(p);
    input->installEventFilter(this);  // Enter moves on
    // A child added to a panel that is already visible stays hidden until it is shown.
    input->show();
    return input;
}

// Makes one row per visible parameter, in the order of "sortiranje": the label at the left, the
// "S_" input at 120 and, for a range, the "R_" input at 250. LQ keeps the rows afterwards, because
// sbSearchClick() reads a parameter's filter from them.
void TFPrintReport::CreateFields() {
    LookupTables.clear();
    LookupKeyFields.clear();
    LookupDescFields.clear();
    LQ.FromClause = QStringLiteral("porocila_par");
    LQ.ClearConditions();
    LQ.AddCondition(QString(), QStringLiteral("id_porocila"), u'I', QString::number(ReportId));
    LQ.OrderByClause = QStringLiteral("sortiranje");
    LQ.Open();
    const DataSet& rows = LQ.data();
    for (int r = 0; r < rows.recordCount(); ++r) {
        // Such a parameter gets no input and takes no room in the window, but its row remains in
        // LQ.
        if (rows.textAt(r, QStringLiteral("VIDNO")) != QStringLiteral("1"))
            continue;
        const QString id = rows.textAt(r, QStringLiteral("ID_PARAMETRA"));
        const int comparison = rows.textAt(r, QStringLiteral("PREVERI")).toInt();
        const QString caption = rows.textAt(r, QStringLiteral("NASLOV_PAR"));

        auto* label = new QLabel(caption, PFields);
        QFont font(QStringLiteral("Arial Narrow"));
        if (!QFontInfo(font).exactMatch())
            font.setFamily(QStringLiteral("Arial"));
        // A font sized in pixels reports -1 points, and 8 is used then.
        font.setPointSize(this->font().pointSize() > 0 ? this->font().pointSize() : 8);
        QPalette white = label->palette();
        white.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(white);
        label->setToolTip(caption);
        label->setFont(font);
        // A long text takes a smaller font, down to 7 points, and is cut beyond.
        while (label->sizeHint().width() > 111 && font.pointSize() > 7) {
            // Starting at 9 points this runs at most twice, for 8 and 7.
            font.setPointSize(font.pointSize() - 1);
            label->setFont(font);
        }
        // The label ends at 116, just short of the inputs at 120. Its width is fixed, so the
        // longest texts are cut and the tooltip shows them whole.
        label->setGeometry(5, NextTop + 5, 111, label->sizeHint().height());
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        label->setProperty("Tag", 1);
        label->show();

        // A range parameter with id 12 gets two inputs, S_12 and R_12; other comparisons get S_12
        // alone.
        const bool range = comparison == 5;
        // Worked out once per parameter, so both ends of a range start with the same value.
        const QString defaultValue = FillDefault(rows.textAt(r, QStringLiteral("PRIVZETO")));
        if (rows.textAt(r, QStringLiteral("KLJUC")) != QStringLiteral("Y")) {
            for (const QString& prefix :
                 range ? QStringList{QStringLiteral("S_"), QStringLiteral("R_")} : QStringList{QStringLiteral("S_")}) {
                const int left = prefix == QStringLiteral("S_") ? 120 : 250;
                if (rows.textAt(r, QStringLiteral("TIP_PODATKA")).startsWith(u'D')) {
                    auto* date = new TDateEdit(PFields);
                    addInput(date, prefix + id, left, 121);
                    // The field must start empty when the default is no date: reportDate() takes
                    // the first date field that has a value as the report's date.
                    date->ClearDate();
                    if (const std::optional<QDate> d = dateOf(defaultValue))
                        date->setDateValue(*d);
                } else {
                    auto* edit = new QLineEdit(defaultValue, PFields);
                    addInput(edit, prefix + id, left, 121);
                }
            }
        } else {
            const QString source = rows.textAt(r, QStringLiteral("SOURCE"));
            for (const QString& prefix :
                 range ? QStringList{QStringLiteral("S_"), QStringLiteral("R_")} : QStringList{QStringLiteral("S_")}) {
                auto* box = new TACComboBox(PFields);
                box->AutoComplete = true;
                box->ExactMatch = false;
                // A single box reaches from 120 to 370. For a range the two boxes take 120 to 240
                // and 250 to 370, so both kinds end at the same edge.
                addInput(box, prefix + id, prefix == QStringLiteral("S_") ? 120 : 250, range ? 120 : 250);
                box->setEditText(QString());
                if (source == QStringLiteral("T")) {
                    const QString table = rows.textAt(r, QStringLiteral("TABELA"));
                    const QString keyField = rows.textAt(r, QStringLiteral("POLJEKLJUC"));
                    QString exitHandler;
                    // Only the "S_" box of a contract or person look-up gets a handler of its own.
                    // Leaving any other field, the "R_" box of a range included, changes neither
                    // ContractId nor PersonCode.
                    if (prefix == QStringLiteral("S_") &&
                        table.compare(QStringLiteral("POG"), Qt::CaseInsensitive) == 0 &&
                        keyField.compare(QStringLiteral("IDPOG"), Qt::CaseInsensitive) == 0)
                        exitHandler = QStringLiteral("POG");
                    else if (prefix == QStringLiteral("S_") &&
                             table.compare(QStringLiteral("OSB"), Qt::CaseInsensitive) == 0 &&
                             keyField.compare(QStringLiteral("SFOSB"), Qt::CaseInsensitive) == 0)
                        exitHandler = QStringLiteral("OSB");
                    // LeaveField() reads this property to choose the exit routine; an empty one
                    // means the plain exit.
                    box->setProperty("ExitHandler", exitHandler);
                    // Being in this map is what makes a field a look-up field: Edit1Enter() shows
                    // the buttons only for names found here.
                    LookupTables.insert(box->objectName(), table);
                    LookupKeyFields.insert(box->objectName(), keyField);
                    LookupDescFields.insert(box->objectName(), rows.textAt(r, QStringLiteral("POLJEOPIS")));
                    new LookupSuggestions(box, {table, keyField, rows.textAt(r, QStringLiteral("POLJEOPIS")),
                                                rows.textAt(r, QStringLiteral("FILTER"))});  // the box owns it
                    if (!defaultValue.isEmpty()) {
                        // The default is a key, so its description is fetched to give the clerk a
                        // readable text. The box is still empty, which puts the new item at index
                        // 0.
                        box->AddItem(defaultValue,
                                     GetDefaultText(table, keyField, rows.textAt(r, QStringLiteral("TIPKLJUC")),
                                                    rows.textAt(r, QStringLiteral("FILTER")), defaultValue,
                                                    rows.textAt(r, QStringLiteral("POLJEOPIS"))));
                        box->setCurrentIndex(0);
                    }
                } else if (source == QStringLiteral("F")) {
                    FillFromFile(box, rows.textAt(r, QStringLiteral("TABELA")));
                    // A combo box may select its first item while it is being filled; the clerk
                    // has to see an empty field until a line is chosen.
                    box->setCurrentIndex(-1);
                    box->setEditText(QString());
                }
            }
        }
        NextTop += 27;
        // Title bar and borders are counted in the comparison and taken off for resize(), which
        // sets the inner height. With a frame of 30 and a height of 266, eight rows bring NextTop
        // to 231, and the window grows to 271. It never shrinks here.
        const int frame = frameGeometry().height() - height();
        if (frameGeometry().height() < NextTop + 70)
            resize(width(), NextTop + 70 - frame);
    }
    // Tab runs from the unit box down the input rows, then over the buttons.
    QList<QWidget*> order{SfOrg};
    // Children come in the order they were created, which is row by row with "S_" before "R_".
    // Labels and the look-up buttons take no focus by Tab and drop out.
    for (QObject* child : PFields->children())
        if (auto* input = qobject_cast<QWidget*>(child);
            input && (input->focusPolicy() & Qt::TabFocus) && input != lVersion)
            order << input;
    order << BPregled << BTiskaj << bEmail << cbExport << CBDuplex << BZapri << cbPrinter;
    // Each pair continues where the last one ended, which chains the whole list; the pairs must be
    // set from front to back.
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

// Replaces a token such as |LETO| by its value at the moment the fields are built. Tokens match in
// any letter case but must be the whole text; a default without a leading bar is returned
// unchanged.
QString TFPrintReport::FillDefault(const QString& value) {
    const QString token = value.toUpper();
    const QDate today = QDate::currentDate();
    if (token == QStringLiteral("|DATUM|")) {
        // |DATUM| rewrites the program's date as DD.MM.YYYY and falls back to the computer's date
        // if it cannot be read. |KDATUM| below hands the text on as it stands.
        const std::optional<QDate> d = dateOf(D->Today);
        return regional().formatDateTime(QStringLiteral("DD.MM.YYYY"), d.value_or(today));
    }
    if (token == QStringLiteral("|KDATUM|"))
        return D->Today;
    if (token == QStringLiteral("|MESEC|"))
        return regional().formatDateTime(QStringLiteral("MM"), today);
    if (token == QStringLiteral("|LETO|"))
        return regional().formatDateTime(QStringLiteral("YYYY"), today);
    if (token == QStringLiteral("|COMPUTER|"))
        return D->ComputerName;
    if (token == QStringLiteral("|UPORABNIK|"))
        return D->User;
    // GetIdObd() goes by the report date. While CreateFields() is running, only the date fields of
    // the rows above exist to supply it.
    if (token == QStringLiteral("|IDOBD|"))
        return QString::number(GetIdObd());
    if (token == QStringLiteral("|OBD|"))
        return LookupValue(QStringLiteral("ZDN"), QStringLiteral("IDOBD"), QStringLiteral("SFDJV='L'"));
    if (token == QStringLiteral("|UPORABNIKIME|"))
        return D->UserFullName;
    // Has to follow the known tokens, since it takes every text that begins with a bar.
    if (value.startsWith(u'|'))
        return GetDefaultValueFromFile(value);
    return value;
}

// |NAME| and |NAME both read the entry NAME; the letter case is passed on as written in the
// parameter.
QString TFPrintReport::GetDefaultValueFromFile(const QString& token) {
    QString name = token.mid(1);
    if (name.endsWith(u'|'))
        name.chop(1);
    return IniFile(AppPaths::reportIniFile()).readString(QStringLiteral("VALUES"), name);
}

QString TFPrintReport::GetDefaultText(const QString& table, const QString& keyColumn, const QString& keyType,
                                      const QString& filter, const QString& key, const QString& descriptionColumn) {
    // The key is a quoted literal, or a number checked as one: a default
    // never changes the statement.
    QString condition = keyColumn + u'=' + (keyType == QStringLiteral("S") ? SqlString(key) : SqlKeyLiteral(key));
    // The description is searched under the parameter's own condition too, so a default outside it
    // finds no text.
    if (!filter.trimmed().isEmpty())
        condition += QStringLiteral(" AND ") + filter;
    return LookupValue(table, descriptionColumn, condition);
}

// Reads a list of choices, one per line, with the key before the first blank. A missing or
// unreadable file leaves the box without items.
void TFPrintReport::FillFromFile(TACComboBox* box, const QString& fileName) {
    QFile file(AppPaths::findFile(D->ReportDir, fileName));
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    const QString content = TextCodec::decode(file.readAll());
    for (QString line : content.split(u'\n')) {
        // Files with Windows line ends leave a carriage return here, which would otherwise become
        // part of the description or the key.
        if (line.endsWith(u'\r'))
            line.chop(1);
        // "01 Prvi del" gives the key 01 and the description "Prvi del". A line without a blank is
        // all key and has an empty description.
        const qsizetype blank = line.indexOf(u' ');
        const TKljuc item{blank < 0 ? line : line.left(blank), blank < 0 ? QString() : line.mid(blank + 1)};
        if (line.isEmpty())
            continue;
        // Two backslashes in a description stand for a comma in the shown text. The replacement
        // works on a copy, so the item itself keeps the text of the file.
        QString shown = item.Opis;
        box->AddFileItem(item, shown.replace(QStringLiteral("\\\\"), QStringLiteral(",")));
    }
}

// The first date field with a value decides, and without one it is today. The answer is stored in
// ReportDate, so all the formulas and look-ups that follow use the same day until the member is
// cleared.
QString TFPrintReport::reportDate() {
    if (!ReportDate.isEmpty())
        return ReportDate;
    for (TDateEdit* date : PFields->findChildren<TDateEdit*>())
        if (!date->Date().isEmpty()) {
            ReportDate = date->Date();
            return ReportDate;
        }
    ReportDate = regional().formatDateTime(QStringLiteral("DD.MM.YYYY"), QDate::currentDate());
    return ReportDate;
}

// The highest IDOBD among the periods dated on or before the report date.
int TFPrintReport::GetIdObd() {
    const QDate date = dateOf(reportDate()).value_or(QDate::currentDate());
    return int(LookupIntegerExpr(QStringLiteral("OBD"), QStringLiteral("MAXID"),
                                 QStringLiteral("DAN <= ") + D->dialect().dateLiteral(date),
                                 QStringLiteral("Max(IDOBD) AS MAXID")));
}

// Focus and look-up aids

bool TFPrintReport::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PFields && event->type() == QEvent::Resize)
        lVersion->move(5, PFields->height() - lVersion->sizeHint().height() - 2);  // bottom left, below the fields
    auto* input = qobject_cast<QWidget*>(watched);
    // Only direct children of the panel count as inputs; other watched widgets fall through to the
    // base class.
    if (input && input->parentWidget() == PFields) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The key is swallowed after moving on. Passed further, Enter would press a button
                // of the dialog, as QDialog does by default.
                focusNextChild();
                return true;
            }
        }
    }
    return TTranslatable::eventFilter(watched, event);
}

// The look-up aids stand beside the input that holds the window's focus. A
// pop-up or another window taking the keys for a while does not leave it.
void TFPrintReport::FollowFocus() {
    // Asks the window and not the application, because a window remembers its focus widget while
    // it is inactive. The loop then climbs from an inner part, such as a combo box's line edit, to
    // the input itself; a focus outside the panel ends as null.
    QWidget* focused = window()->focusWidget();
    while (focused && focused->parentWidget() != PFields)
        focused = focused->parentWidget();
    if (focused == lVersion)
        focused = nullptr;
    // Nothing is redone while the focus stays within one input, so its width and buttons are left
    // alone.
    if (focused == FocusedField)
        return;
    // The old field is left before the new one is entered. Edit1Enter() does nothing while the
    // search button is visible, so in the other order the new field would get no buttons.
    if (FocusedField)
        LeaveField(FocusedField);
    FocusedField = focused;
    if (focused)
        Edit1Enter(focused);
}

// The two special routines note the chosen key and then call Edit1Exit() themselves, so the field
// gets its width back on every path.
void TFPrintReport::LeaveField(QWidget* box) {
    const QString handler = box->property("ExitHandler").toString();
    if (handler == QStringLiteral("POG"))
        PogSelectExit(box);
    else if (handler == QStringLiteral("OSB"))
        OsbSelectExit(box);
    else
        Edit1Exit(box);
}

// Makes room by narrowing the box by 15 and puts the buttons to its right. A box at 120 with width
// 250 shrinks to 235, "?" stands at 357 and "-" at 372.
void TFPrintReport::Edit1Enter(QWidget* box) {
    CurrentLookupName = box->objectName();
    // The visible search button also marks that a field has already been narrowed, so a second
    // entry does not narrow it again.
    if (!LookupTables.contains(CurrentLookupName) || sbSearch->isVisible())
        return;
    CurrentLookupBox = qobject_cast<TACComboBox*>(box);
    box->resize(box->width() - 15, box->height());
    sbSearch->setGeometry(box->x() + box->width() + 2, box->y(), 15, box->height());
    sbSearch->show();
    if (CurrentLookupBox) {
        sbDelete->setGeometry(sbSearch->x() + 15, box->y(), 15, box->height());
        sbDelete->show();
    }
}

void TFPrintReport::Edit1Exit(QWidget* box) {
    // The mirror of the test on entry: width is given back only if it was taken, and the box
    // returns from 235 to 250.
    if (!LookupTables.contains(box->objectName()) || !sbSearch->isVisible())
        return;
    box->resize(box->width() + 15, box->height());
    sbSearch->hide();
    sbDelete->hide();
    // From here on a click on either button does nothing.
    CurrentLookupBox = nullptr;
}

// A contract determines its person, so PersonCode follows the chosen contract. With no contract
// chosen, ContractId becomes empty and the person is not touched.
void TFPrintReport::PogSelectExit(QWidget* box) {
    if (auto* lookup = qobject_cast<TACComboBox*>(box)) {
        ContractId = lookup->SelectedKey();
        if (!ContractId.isEmpty()) {
            try {
                PersonCode = LookupValue(QStringLiteral("POG"), QStringLiteral("SFOSB"),
                                         QStringLiteral("IDPOG=") + SqlKeyLiteral(ContractId));
            } catch (const EKymError&) {
                // the person stays as it was
            }
        }
    }
    // Runs after a failed look-up too, so the buttons do not stay behind.
    Edit1Exit(box);
}

// Unlike the contract's exit, this one takes an empty key as well: clearing the person field
// clears PersonCode.
void TFPrintReport::OsbSelectExit(QWidget* box) {
    if (auto* lookup = qobject_cast<TACComboBox*>(box))
        PersonCode = lookup->SelectedKey();
    Edit1Exit(box);
}

void TFPrintReport::sbSearchClick() {
    if (!CurrentLookupBox)
        return;
    const DataSet& rows = LQ.data();
    QString filter;
    for (int r = 0; r < rows.recordCount(); ++r) {
        const QString id = rows.textAt(r, QStringLiteral("ID_PARAMETRA"));
        // Both ends of a range belong to one parameter row, so S_12 and R_12 are searched under
        // the same filter.
        if (CurrentLookupName == QStringLiteral("S_") + id || CurrentLookupName == QStringLiteral("R_") + id)
            filter = rows.textAt(r, QStringLiteral("FILTER"));
    }
    TFIskanje search(this);
    // The text already in the field is handed over to start the search with.
    const TFIskanje::Result found =
        search.Search(LookupTables.value(CurrentLookupName), LookupKeyFields.value(CurrentLookupName), filter,
                      CurrentLookupBox->currentText(), LookupDescFields.value(CurrentLookupName));
    // The pointer is tested again because Edit1Exit() clears it whenever the field is left, which
    // can happen while the search is open.
    if (!found.accepted || found.key.isEmpty() || !CurrentLookupBox)
        return;
    CurrentLookupBox->AddItem(found.key, found.description);
    // The item found was added at the end, so the last index selects it.
    CurrentLookupBox->setCurrentIndex(CurrentLookupBox->count() - 1);
    if (QLineEdit* edit = CurrentLookupBox->lineEdit()) {
        // Shows a long description from its beginning, with nothing selected that the next
        // keystroke would replace.
        edit->deselect();
        edit->setCursorPosition(0);
    }
}

void TFPrintReport::sbDeleteClick() {
    if (!CurrentLookupBox)
        return;
    // The items go as well as the text, so no key of an earlier choice is left to be read when the
    // field is exited.
    CurrentLookupBox->ClearItems();
    CurrentLookupBox->setEditText(QString());
}

void TFPrintReport::VKlopStatusExecute() { SB->setVisible(!SB->isVisible()); }

void TFPrintReport::showEvent(QShowEvent* event) {
    TTranslatable::showEvent(event);
    // FormActivate: from the unit box on to the first input.
    SfOrg->setFocus();
    // The tab order set by CreateFields() leads from the unit box to the first input. If that is a
    // look-up field, the focus change brings up its buttons at once.
    focusNextChild();
    QCoreApplication::processEvents();
}
