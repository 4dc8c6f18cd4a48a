/*
 * Runs the dialog in which one formula is written and checked. The constructor fills two lists
 * from the engine's function table and the given scope, and a double click inserts the chosen
 * item's text at the cursor. Typing and inserting both change the text, which runs check(); it
 * compiles the whole text against the scope and leaves its result in m_problem. The verdict line,
 * the OK button and the accepting of the dialog all follow m_problem, so it must be current
 * whenever the text is.
 */
#include "FormulaEditor.h"

#include "DialogButtons.h"

#include "reportengine/FormulaError.h"
#include "reportengine/FormulaFunctions.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSyntaxHighlighter>

namespace {

// The text to insert is kept apart from the caption, because a function's caption also shows its
// argument count.
constexpr int kInsertRole = Qt::UserRole;

// Fields, formulas and parameters in blue, texts in green, functions bold.
class FormulaHighlighter : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    // Qt calls this for one block of text at a time. A later setFormat replaces an earlier one on
    // the same characters, so the order of the patterns decides: in 'Sum (x)' with its quotes, Sum
    // first turns bold as a call, then the whole literal turns green and the bold is gone.
    void highlightBlock(const QString& text) override {
        static const QRegularExpression names(QStringLiteral("\\{[^}]*\\}"));
        // A doubled quote stays inside its text: 'it''s' is one match, not two.
        static const QRegularExpression texts(QStringLiteral("'(?:[^']|'')*'|\"(?:[^\"]|\"\")*\""));
        // The lookahead leaves the bracket out of the match, so in "Sum (x)" just the three
        // letters turn bold.
        static const QRegularExpression calls(QStringLiteral("\\b[A-Za-z]+(?=\\s*\\()"));
        QTextCharFormat name, literal, call;
        name.setForeground(QColor(0x10, 0x40, 0xC0));
        literal.setForeground(QColor(0x20, 0x80, 0x20));
        call.setFontWeight(QFont::Bold);
        for (const auto& [pattern, format] :
             {std::pair{&calls, &call}, std::pair{&names, &name}, std::pair{&texts, &literal}})
            for (auto it = pattern->globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                setFormat(int(m.capturedStart()), int(m.capturedLength()), *format);
            }
    }
};

// Constructing the item with the list as parent also appends it, so the order of the calls is the
// order shown.
QListWidgetItem* offered(QListWidget* list, const QString& caption, const QString& inserted) {
    auto* item = new QListWidgetItem(caption, list);  // owned by the list
    item->setData(kInsertRole, inserted);
    return item;
}

}  // namespace

// The scope is moved into m_scope, so the body must read m_scope and no longer the parameter.
FormulaEditor::FormulaEditor(const QString& name, const QString& text, DefinitionScope scope, QWidget* parent)
    : QDialog(parent),
      m_name(name),
      m_scope(std::move(scope)) {
    setObjectName(QStringLiteral("FormulaEditor"));
    setWindowTitle(QStringLiteral("Formula %1").arg(name));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("ETekst"));
    m_text->setPlainText(text);
    m_text->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
    new FormulaHighlighter(m_text->document());  // owned by the document
    m_functions = new QListWidget(this);
    m_functions->setObjectName(QStringLiteral("LFunkcije"));
    // A fixed count shows as one number, a varying one as a range: 1 to 3 arguments gives "Name
    // (1–3)", while a double click inserts "Name(" ready for the first argument.
    for (const FormulaFunction& f : FormulaFunctions()) {
        const QString arguments = f.minArguments == f.maxArguments
                                      ? QString::number(f.minArguments)
                                      : QStringLiteral("%1–%2").arg(f.minArguments).arg(f.maxArguments);
        offered(m_functions, QStringLiteral("%1 (%2)").arg(QString::fromLatin1(f.name), arguments),
                QString::fromLatin1(f.name) + u'(');
    }
    m_fields = new QListWidget(this);
    m_fields->setObjectName(QStringLiteral("LPolja"));
    QStringList fields = m_scope.fields.keys();
    fields.sort();
    for (const QString& field : fields)
        offered(m_fields, u'{' + field + u'}', u'{' + field + u'}');
    // The formula being edited is left out, whatever its letter case, so that the list does not
    // offer a reference to itself.
    for (auto it = m_scope.formulas.cbegin(); it != m_scope.formulas.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) != 0)
            offered(m_fields, QStringLiteral("{@") + it.key() + u'}', QStringLiteral("{@") + it.key() + u'}');
    for (auto it = m_scope.parameters.cbegin(); it != m_scope.parameters.cend(); ++it)
        offered(m_fields, QStringLiteral("{?") + it.key() + u'}', QStringLiteral("{?") + it.key() + u'}');
    m_verdict = new QLabel(this);
    m_verdict->setObjectName(QStringLiteral("LPreverba"));
    m_verdict->setWordWrap(true);
    QDialogButtonBox* buttons = OkCancelButtons(*this, &m_ok);
    // The test repeats what the greyed button shows, so an accepted signal alone cannot close the
    // dialog on a formula with a problem.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (m_problem.isEmpty())
            accept();
    });

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Polja, formule in parametri"), this), 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Funkcije"), this), 0, 1);
    layout->addWidget(m_fields, 1, 0);
    layout->addWidget(m_functions, 1, 1);
    layout->addWidget(m_text, 2, 0, 1, 2);
    layout->addWidget(m_verdict, 3, 0, 1, 2);
    layout->addWidget(buttons, 4, 0, 1, 2);
    layout->setRowStretch(2, 1);
    resize(720, 520);

    // Connected after the first text is set, because check() needs m_verdict and m_ok; the call at
    // the end checks that first text instead.
    connect(m_text, &QPlainTextEdit::textChanged, this, &FormulaEditor::check);
    connect(m_functions, &QListWidget::itemDoubleClicked, this, &FormulaEditor::insert);
    connect(m_fields, &QListWidget::itemDoubleClicked, this, &FormulaEditor::insert);
    m_text->setFocus();
    check();
}

QString FormulaEditor::text() const { return m_text->toPlainText(); }

// Selected text is replaced by the inserted text. The focus goes back to the editor so that typing
// goes on right after it.
void FormulaEditor::insert(QListWidgetItem* item) {
    m_text->insertPlainText(item->data(kInsertRole).toString());
    m_text->setFocus();
}

void FormulaEditor::check() {
    m_problem.clear();
    // Trimming serves the test alone: text() still returns the blanks as typed. Without
    // allowEmpty() an empty text goes to the compiler like any other.
    if (m_emptyAllowed && text().trimmed().isEmpty()) {
        m_verdict->setText(QStringLiteral("Brez formule."));
        m_verdict->setStyleSheet(QStringLiteral("color: #207020;"));
        m_ok->setEnabled(true);
        return;
    }
    try {
        // The compiled result is dropped; what counts is whether compiling throws. A formula error
        // is caught first because it carries a position, shown as "Vrstica 2, stolpec 5: …";
        // another engine error gives its message alone.
        CompiledFormula::compile(text(), m_name, m_scope);
    } catch (const EFormulaError& e) {
        const auto [line, column] = EFormulaError::lineAndColumn(text(), e.position());
        m_problem = QStringLiteral("Vrstica %1, stolpec %2: %3").arg(line).arg(column).arg(e.problem());
    } catch (const EKymError& e) {
        m_problem = e.message();
    }
    m_verdict->setText(m_problem.isEmpty() ? QStringLiteral("Formula je pravilna.") : m_problem);
    m_verdict->setStyleSheet(m_problem.isEmpty() ? QStringLiteral("color: #207020;")
                                                 : QStringLiteral("color: #a01000;"));
    m_ok->setEnabled(m_problem.isEmpty());
}
