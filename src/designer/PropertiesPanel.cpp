/*
 * Shows what is selected on the design canvas in form controls and writes the author's edits back
 * to the document. An edit runs from a control's signal through changeObject, changeSection,
 * changeGroup or changePage into DesignDocument::change; the way back is showValues, called on the
 * document's changed signal and the canvas's selectionChanged. Filling controls makes some of them
 * emit the same signals as an edit, so m_showing is set meanwhile and the change methods do
 * nothing while it is. Several objects can be selected at once: a property they share shows its
 * value, one they differ in shows blank, and an edit goes to all of them.
 */
#include "PropertiesPanel.h"

#include "DesignCanvas.h"
#include "FormulaEditor.h"
#include "reportengine/PageModel.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// True once for a line the author typed in since it was shown.
bool Typed(QLineEdit* field) {
    // editingFinished also comes when the focus merely leaves the line. Without this test, tabbing
    // through a blank line of a mixed selection would write the blank into every selected object.
    if (!field->isModified())
        return false;
    // Return and the later loss of focus both finish the editing; clearing the flag makes the
    // second one count for nothing.
    field->setModified(false);
    return true;
}

// A value every selected object has, or nothing when they differ.
template <typename Value>
std::optional<Value> Common(const QList<const ReportObject*>& objects, Value (*of)(const ReportObject&)) {
    // An empty list gives nothing too. Widths of 40, 40 and 55 stop at the third object; 40, 40
    // and 40 return 40. Numbers are compared exactly, so values that merely look alike after
    // rounding still count as different.
    std::optional<Value> value;
    for (const ReportObject* o : objects) {
        const Value v = of(*o);
        if (value && !(*value == v))
            return std::nullopt;
        value = v;
    }
    return value;
}

// The line's own placeholder is kept in a property at the first showing, because a mixed selection
// overwrites it with "(različno)". A placeholder set later than that would be lost at the next
// showing of a common value.
void ShowText(QLineEdit* field, const std::optional<QString>& text) {
    if (!field->property("placeholder").isValid())
        field->setProperty("placeholder", field->placeholderText());
    // setText also clears the line's modified flag, so a value put here does not pass for typing
    // in Typed.
    field->setText(text.value_or(QString()));
    field->setPlaceholderText(text ? field->property("placeholder").toString() : QStringLiteral("(različno)"));
}

// Differing values show blank: the box's lowest value below its range, which
// no edit leaves there.
void ShowNumber(QDoubleSpinBox* box, const std::optional<double>& value) {
    // The box's real minimum and special text are noted once, before either is changed for a
    // blank.
    if (!box->property("lowest").isValid()) {
        box->setProperty("lowest", box->minimum());
        box->setProperty("special", box->specialValueText());
    }
    // The noted minimum is used rather than the box's present one, which may already be lowered: a
    // second mixed showing would otherwise go from -1 to -2.
    const double lowest = box->property("lowest").toDouble();
    if (value) {
        box->setSpecialValueText(box->property("special").toString());
        // Raising the minimum moves a blank box from, say, -1 to 0 and emits valueChanged; so does
        // setValue. The box also rounds to its decimals, 12.34 showing as 12.3. Neither reaches
        // the objects, since showValues holds m_showing.
        box->setMinimum(lowest);
        box->setValue(*value);
    } else {
        // Qt shows the special text just at the minimum, so the minimum is lowered first. A
        // position, whose range starts at 0, is blank at -1; a font size, which starts at 1, is
        // blank at 0.
        box->setMinimum(lowest - 1);
        box->setSpecialValueText(QStringLiteral(" "));
        box->setValue(lowest - 1);
    }
}

// No value means a mixed selection, shown half ticked. The third state is allowed just for that,
// so a box with a common value goes between on and off.
void ShowFlag(QCheckBox* box, const std::optional<bool>& on) {
    box->setTristate(!on);
    box->setCheckState(!on ? Qt::PartiallyChecked : *on ? Qt::Checked : Qt::Unchecked);
}

QCheckBox* check(const QString& caption, const QString& name, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

// A line named `name` with a "…" button beside it named B… (the line's
// name after its first letter), in a row of their own.
std::pair<QLineEdit*, QToolButton*> lineWithButton(const QString& name, QWidget* parent) {
    // The row is the line's parent, which is how callers reach it: they put field->parentWidget()
    // into the form, so that the button comes along. A line "EBarva" gets a button "BBarva".
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* field = new QLineEdit(row);
    field->setObjectName(name);
    auto* button = new QToolButton(row);
    button->setObjectName(QLatin1Char('B') + name.mid(1));
    button->setText(QStringLiteral("…"));
    layout->addWidget(field, 1);
    layout->addWidget(button);
    return {field, button};
}

}  // namespace

// A colour as #rrggbb (empty: the default), typed or chosen in the colour dialog.
QLineEdit* PropertiesPanel::colourField(const QString& name, const QString& what,
                                        const std::function<void(ReportObject&, const QString&)>& apply) {
    // `apply` says which colour of the object is set; `what` names the change and titles the
    // dialog. Both are copied into the lambdas, which outlive this call.
    const auto [field, choose] = lineWithButton(name, this);
    field->setPlaceholderText(QStringLiteral("#rrggbb"));
    // The pattern takes an empty line or a full colour. With a half-typed one such as "#12ab" the
    // line does not emit editingFinished, so it never gets into the document.
    field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("(#[0-9A-Fa-f]{6})?")), field));
    const auto set = [this, what, apply](const QString& colour) {
        changeObject(what, [&](ReportObject& o) { apply(o, colour); });
    };
    // Lower case is also what QColor::name gives below. A typed "#A1B2C3" and the same colour
    // chosen in the dialog are then equal strings, and Common does not take them for different.
    connect(field, &QLineEdit::editingFinished, this, [field = field, set] {
        if (Typed(field))
            set(field->text().toLower());
    });
    connect(choose, &QToolButton::clicked, this, [this, field = field, what, set] {
        QColorDialog dialog(ReportColour(field->text()), window());
        dialog.setWindowTitle(what);
        // Qt's Slovenian leaves these English
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            // The mnemonic's & is taken out before comparing, so "&OK" matches as well. A label
            // that Qt has translated matches none of these and stays.
            const QString text = button->text().remove(u'&');
            if (text == QStringLiteral("OK"))
                button->setText(QStringLiteral("V redu"));
            else if (text == QStringLiteral("Cancel"))
                button->setText(QStringLiteral("Prekliči"));
            else if (text == QStringLiteral("Pick Screen Color"))
                button->setText(QStringLiteral("Barva z &zaslona"));
        }
        if (dialog.exec() == QDialog::Accepted && dialog.selectedColor().isValid())
            set(dialog.selectedColor().name());
    });
    return field;
}

// A hiding formula shown in a line, edited in the formula editor (the "…" beside it).
QLineEdit* PropertiesPanel::formulaField(const QString& name, QWidget* parent, const std::function<void()>& edit) {
    // The line is read-only: a formula gets into the document through `edit` alone, and the line
    // shows it at the next showValues.
    const auto [field, open] = lineWithButton(name, parent);
    field->setReadOnly(true);
    field->setPlaceholderText(QStringLiteral("nikoli"));
    connect(open, &QToolButton::clicked, this, edit);
    return field;
}

// `formula` is a pointer to the member of ReportObject to set, so one method serves the colour,
// background and bold formulas. The name is kept as a bare pointer and has to outlive the panel,
// as a string literal does.
QLineEdit* PropertiesPanel::lookField(const char* name, const QString& title, QString ReportObject::*formula) {
    QLineEdit* field = formulaField(QLatin1StringView(name), m_objectBox, [this, name, title, formula] {
        // The line is looked up by name at the click, because it does not exist yet when this
        // lambda is made. For a mixed selection it is blank, so the editor opens empty and an
        // accepted formula replaces all the differing ones.
        const QString shown = m_objectBox->findChild<QLineEdit*>(QLatin1StringView(name))->text();
        if (const std::optional<QString> text = editFormula(title, shown))
            changeObject(title, [&](ReportObject& o) { o.*formula = *text; });
    });
    // Replaces the "nikoli" of formulaField. This has to come before the first ShowText, which
    // keeps the placeholder it finds.
    field->setPlaceholderText(QStringLiteral("kot je določeno"));
    return field;
}

std::optional<QString> PropertiesPanel::editHidingFormula(const QString& text) {
    return editFormula(QStringLiteral("Skrit, ko"), text);
}

// Nothing means the author cancelled; an empty text means an empty formula was accepted, which
// clears the one there was. Callers have to keep the two apart.
std::optional<QString> PropertiesPanel::editFormula(const QString& title, const QString& text) {
    FormulaEditor editor(title, text, m_document.scope(), window());
    editor.setWindowTitle(title);
    // Without this the editor would not take an empty text, and a formula once set could not be
    // removed.
    editor.allowEmpty();
    if (editor.exec() != QDialog::Accepted)
        return std::nullopt;
    return editor.text();
}

// The 0 set here as the minimum is what ShowNumber later takes for the lowest real value. The box
// starts as a child of the panel and moves to a group box when a layout there takes it.
QDoubleSpinBox* PropertiesPanel::millimetres(const QString& name, double maximum) {
    auto* box = new QDoubleSpinBox(this);
    box->setObjectName(name);
    box->setRange(0, maximum);
    box->setDecimals(1);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" mm"));
    box->setKeyboardTracking(false);  // a typed number counts when it is finished
    return box;
}

// The controls are built and filled with their choices first and connected after that, so the
// signals of filling a list reach no handler. The showValues at the end gives the panel its first
// values and decides which boxes are visible.
PropertiesPanel::PropertiesPanel(DesignDocument& document, DesignCanvas& canvas, QWidget* parent)
    : QWidget(parent),
      m_document(document),
      m_canvas(canvas) {
    setObjectName(QStringLiteral("PropertiesPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // Made before its rows, since formulaField and lookField use it as a parent or search in it.
    m_objectBox = new QGroupBox(QStringLiteral("Predmet"), this);
    auto* object = new QFormLayout(m_objectBox);
    m_content = new QLineEdit(m_objectBox);
    m_content->setObjectName(QStringLiteral("EVsebina"));
    object->addRow(QStringLiteral("Vsebina"), m_content);
    m_x = millimetres(QStringLiteral("EX"), 1000);
    m_y = millimetres(QStringLiteral("EY"), 1000);
    m_width = millimetres(QStringLiteral("ESirina"), 1000);
    m_height = millimetres(QStringLiteral("EVisina"), 1000);
    // Two numbers a row: the object's rows fit the panel without scrolling
    const auto pair = [this](QWidget* first, const QString& second, QWidget* value) {
        auto* row = new QHBoxLayout;
        row->addWidget(first, 1);
        auto* caption = new QLabel(second, m_objectBox);
        caption->setBuddy(value);
        row->addWidget(caption);
        row->addWidget(value, 1);
        return row;
    };
    object->addRow(QStringLiteral("Levo"), pair(m_x, QStringLiteral("Zgoraj"), m_y));
    object->addRow(QStringLiteral("Širina"), pair(m_width, QStringLiteral("Višina"), m_height));
    m_font = new QFontComboBox(m_objectBox);
    m_font->setObjectName(QStringLiteral("EPisava"));
    m_font->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);  // narrow beside its size
    m_font->setMinimumContentsLength(10);
    m_size = new QDoubleSpinBox(m_objectBox);
    m_size->setObjectName(QStringLiteral("EVelikost"));
    m_size->setRange(1, 200);
    m_size->setDecimals(1);
    m_size->setSuffix(QStringLiteral(" pt"));
    // Typing 120 gives one change instead of one each for 1, 12 and 120.
    m_size->setKeyboardTracking(false);
    auto* font = new QHBoxLayout;  // the family and its size in one row
    font->addWidget(m_font, 3);
    font->addWidget(m_size, 1);
    object->addRow(QStringLiteral("Pisava"), font);
    m_bold = check(QStringLiteral("Krepko"), QStringLiteral("CKrepko"), m_objectBox);
    m_italic = check(QStringLiteral("Ležeče"), QStringLiteral("CLezece"), m_objectBox);
    m_underline = check(QStringLiteral("Podčrtano"), QStringLiteral("CPodcrtano"), m_objectBox);
    auto* styles = new QHBoxLayout;
    styles->addWidget(m_bold);
    styles->addWidget(m_italic);
    styles->addWidget(m_underline);
    object->addRow(QString(), styles);
    m_align = new QComboBox(m_objectBox);
    m_align->setObjectName(QStringLiteral("EPoravnava"));
    // The positions are the values of ReportObject::Align: the chosen index is cast to it and the
    // stored value shown as an index. The order here has to stay that of the enum.
    m_align->addItems(
        {QStringLiteral("Levo"), QStringLiteral("Sredina"), QStringLiteral("Desno"), QStringLiteral("Obojestransko")});
    m_format = new QLineEdit(m_objectBox);
    m_format->setObjectName(QStringLiteral("EOblika"));
    m_format->setPlaceholderText(QStringLiteral("#,##0.00 ali dd.mm.yyyy"));
    object->addRow(QStringLiteral("Oblika"), m_format);
    m_canGrow = check(QStringLiteral("Raste z vsebino"), QStringLiteral("CRaste"), m_objectBox);
    auto* align = new QHBoxLayout;
    align->addWidget(m_align, 1);
    align->addWidget(m_canGrow);
    object->addRow(QStringLiteral("Poravnava"), align);
    m_color = colourField(QStringLiteral("EBarva"), QStringLiteral("Barva"),
                          [](ReportObject& o, const QString& c) { o.color = c; });
    object->addRow(QStringLiteral("Barva"), m_color->parentWidget());
    m_background = colourField(QStringLiteral("EOzadje"), QStringLiteral("Ozadje"),
                               [](ReportObject& o, const QString& c) { o.background = c; });
    object->addRow(QStringLiteral("Ozadje"), m_background->parentWidget());
    m_border = millimetres(QStringLiteral("EOkvir"), 5);
    // A finer step than the 0.5 of millimetres, as the whole range is 5 mm. At 0 the box reads
    // "brez"; ShowNumber keeps that text and puts it back after a mixed selection.
    m_border->setSingleStep(0.1);
    m_border->setSpecialValueText(QStringLiteral("brez"));
    m_hidden = check(QStringLiteral("Skrit"), QStringLiteral("CSkritPredmet"), m_objectBox);
    auto* frame = new QHBoxLayout;
    frame->addWidget(m_border, 1);
    frame->addWidget(m_hidden);
    object->addRow(QStringLiteral("Okvir"), frame);
    // The lambda reads m_suppressIf through the panel at the click, by when the member has been
    // assigned.
    m_suppressIf = formulaField(QStringLiteral("ESkritKo"), m_objectBox, [this] {
        if (const std::optional<QString> text = editHidingFormula(m_suppressIf->text()))
            changeObject(QStringLiteral("Skrit, ko"), [&](ReportObject& o) { o.suppressIf = *text; });
    });
    object->addRow(QStringLiteral("Skrit, ko"), m_suppressIf->parentWidget());
    // Looks by formula, beside the hiding: a text #rrggbb for a colour, true for bold
    m_colorFormula = lookField("EBarvaFormula", QStringLiteral("Barva po formuli"), &ReportObject::colorFormula);
    object->addRow(QStringLiteral("Barva po formuli"), m_colorFormula->parentWidget());
    m_backgroundFormula =
        lookField("EOzadjeFormula", QStringLiteral("Ozadje po formuli"), &ReportObject::backgroundFormula);
    object->addRow(QStringLiteral("Ozadje po formuli"), m_backgroundFormula->parentWidget());
    m_boldIf = lookField("EKrepkoKo", QStringLiteral("Krepko, ko"), &ReportObject::boldIf);
    object->addRow(QStringLiteral("Krepko, ko"), m_boldIf->parentWidget());
    layout->addWidget(m_objectBox);

    m_sectionBox = new QGroupBox(QStringLiteral("Razdelek"), this);
    auto* section = new QFormLayout(m_sectionBox);
    m_sectionHeight = millimetres(QStringLiteral("ERazdelekVisina"), 1000);
    section->addRow(QStringLiteral("Višina"), m_sectionHeight);
    m_keepTogether = check(QStringLiteral("Skupaj na strani"), QStringLiteral("CSkupaj"), m_sectionBox);
    m_suppress = check(QStringLiteral("Skrit"), QStringLiteral("CSkrit"), m_sectionBox);
    m_newPageBefore = check(QStringLiteral("Nova stran pred"), QStringLiteral("CNovaStranPred"), m_sectionBox);
    m_newPageAfterSection = check(QStringLiteral("Nova stran za"), QStringLiteral("CNovaStranZa"), m_sectionBox);
    section->addRow(QString(), m_keepTogether);
    section->addRow(QString(), m_suppress);
    section->addRow(QString(), m_newPageBefore);
    section->addRow(QString(), m_newPageAfterSection);
    // The same editor as for an object's hiding formula, but the result goes to the current
    // section.
    m_sectionSuppressIf = formulaField(QStringLiteral("ERazdelekSkritKo"), m_sectionBox, [this] {
        if (const std::optional<QString> text = editHidingFormula(m_sectionSuppressIf->text()))
            changeSection(QStringLiteral("Razdelek skrit, ko"), [&](ReportSection& s) { s.suppressIf = *text; });
    });
    section->addRow(QStringLiteral("Skrit, ko"), m_sectionSuppressIf->parentWidget());
    layout->addWidget(m_sectionBox);

    m_groupBox = new QGroupBox(QStringLiteral("Skupina"), this);
    auto* group = new QVBoxLayout(m_groupBox);
    m_descending = check(QStringLiteral("Padajoče"), QStringLiteral("CPadajoce"), m_groupBox);
    m_newPageAfter = check(QStringLiteral("Nova stran za skupino"), QStringLiteral("CNovaStran"), m_groupBox);
    m_resetPageNumber = check(QStringLiteral("Strani znova od 1"), QStringLiteral("CStraniZnova"), m_groupBox);
    m_groupTogether = check(QStringLiteral("Skupina skupaj na strani"), QStringLiteral("CSkupinaSkupaj"), m_groupBox);
    for (QCheckBox* box : {m_descending, m_newPageAfter, m_resetPageNumber, m_groupTogether})
        group->addWidget(box);
    layout->addWidget(m_groupBox);

    m_pageBox = new QGroupBox(QStringLiteral("Stran"), this);
    auto* page = new QFormLayout(m_pageBox);
    m_title = new QLineEdit(m_pageBox);
    m_title->setObjectName(QStringLiteral("ENaslov"));
    page->addRow(QStringLiteral("Naslov poročila"), m_title);
    // The title belongs to the report itself and not to its page setup, so it does not go through
    // changePage and has to test m_showing here.
    connect(m_title, &QLineEdit::editingFinished, this, [this] {
        if (!Typed(m_title) || m_showing)
            return;
        // Spaces around the title are dropped; the contents and formats of objects are stored as
        // typed.
        const QString title = m_title->text().trimmed();
        m_document.change(QStringLiteral("Naslov poročila"), [&title](ReportDefinition& r) { r.title = title; });
    });
    m_paper = new QComboBox(m_pageBox);
    m_paper->setObjectName(QStringLiteral("EPapir"));
    m_paper->addItems({QStringLiteral("A4"), QStringLiteral("A3")});
    page->addRow(QStringLiteral("Papir"), m_paper);
    m_landscape = check(QStringLiteral("Ležeče"), QStringLiteral("CLezeca"), m_pageBox);
    page->addRow(QString(), m_landscape);
    m_left = millimetres(QStringLiteral("ERobLevo"), 200);
    m_top = millimetres(QStringLiteral("ERobZgoraj"), 200);
    m_right = millimetres(QStringLiteral("ERobDesno"), 200);
    m_bottom = millimetres(QStringLiteral("ERobSpodaj"), 200);
    page->addRow(QStringLiteral("Rob levo"), m_left);
    page->addRow(QStringLiteral("Rob zgoraj"), m_top);
    page->addRow(QStringLiteral("Rob desno"), m_right);
    page->addRow(QStringLiteral("Rob spodaj"), m_bottom);
    layout->addWidget(m_pageBox);
    layout->addStretch(1);

    // Every control changes the document in one step
    const auto number = [this](QDoubleSpinBox* box, auto apply) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [box, apply](double v) {
            if (!(v == box->minimum() && box->specialValueText() == QStringLiteral(" ")))  // still blank
                apply(v);
        });
    };
    number(m_x, [this](double v) { changeObject(QStringLiteral("Levo"), [v](ReportObject& o) { o.x = v; }); });
    number(m_y, [this](double v) { changeObject(QStringLiteral("Zgoraj"), [v](ReportObject& o) { o.y = v; }); });
    number(m_width,
           [this](double v) { changeObject(QStringLiteral("Širina"), [v](ReportObject& o) { o.width = v; }); });
    number(m_height,
           [this](double v) { changeObject(QStringLiteral("Višina"), [v](ReportObject& o) { o.height = v; }); });
    number(m_size, [this](double v) {
        changeObject(QStringLiteral("Velikost pisave"), [v](ReportObject& o) { o.font.size = v; });
    });
    number(m_border,
           [this](double v) { changeObject(QStringLiteral("Okvir"), [v](ReportObject& o) { o.border = v; }); });
    number(m_sectionHeight, [this](double v) {
        changeSection(QStringLiteral("Višina razdelka"), [v](ReportSection& s) { s.height = v; });
    });
    number(m_left, [this](double v) { changePage(QStringLiteral("Rob"), [v](PageSetup& p) { p.marginLeft = v; }); });
    number(m_top, [this](double v) { changePage(QStringLiteral("Rob"), [v](PageSetup& p) { p.marginTop = v; }); });
    number(m_right, [this](double v) { changePage(QStringLiteral("Rob"), [v](PageSetup& p) { p.marginRight = v; }); });
    number(m_bottom,
           [this](double v) { changePage(QStringLiteral("Rob"), [v](PageSetup& p) { p.marginBottom = v; }); });
    // For a mixed selection the typed text replaces the content of all the selected objects;
    // showValues enables the line just when each of them has content.
    connect(m_content, &QLineEdit::editingFinished, this, [this] {
        if (!Typed(m_content))
            return;
        const QString text = m_content->text();
        changeObject(QStringLiteral("Vsebina"), [text](ReportObject& o) { o.content = text; });
    });
    connect(m_format, &QLineEdit::editingFinished, this, [this] {
        if (!Typed(m_format))
            return;
        const QString text = m_format->text();
        changeObject(QStringLiteral("Oblika"), [text](ReportObject& o) { o.format = text; });
    });
    // Just the family is taken from the font; its size and styles have controls of their own, and
    // a selection that differs in those keeps its differences.
    connect(m_font, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
        changeObject(QStringLiteral("Pisava"), [family = font.family()](ReportObject& o) { o.font.family = family; });
    });
    connect(m_align, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 is the blank of a mixed selection and no alignment, so it must not be cast.
        if (index >= 0)
            changeObject(QStringLiteral("Poravnava"),
                         [index](ReportObject& o) { o.align = ReportObject::Align(index); });
    });
    // A click, never a value shown: a box of a mixed selection ticks for all
    const auto flag = [this](QCheckBox* box, auto apply) {
        // Qt emits clicked for the user's click and not for setChecked or setCheckState, so
        // showing values does not get here. A half-ticked box goes to ticked at a click, which
        // turns the property on for all; the third state is then taken away so that later clicks
        // go between on and off.
        connect(box, &QCheckBox::clicked, this, [box, apply] {
            box->setTristate(false);
            apply(box->isChecked());
        });
    };
    flag(m_bold,
         [this](bool on) { changeObject(QStringLiteral("Krepko"), [on](ReportObject& o) { o.font.bold = on; }); });
    flag(m_italic,
         [this](bool on) { changeObject(QStringLiteral("Ležeče"), [on](ReportObject& o) { o.font.italic = on; }); });
    flag(m_underline, [this](bool on) {
        changeObject(QStringLiteral("Podčrtano"), [on](ReportObject& o) { o.font.underline = on; });
    });
    flag(m_canGrow, [this](bool on) {
        changeObject(QStringLiteral("Raste z vsebino"), [on](ReportObject& o) { o.canGrow = on; });
    });
    flag(m_keepTogether, [this](bool on) {
        changeSection(QStringLiteral("Skupaj na strani"), [on](ReportSection& s) { s.keepTogether = on; });
    });
    // The section's own flag; the like-named "Skrit" of an object is m_hidden below. The two write
    // to different types through different methods.
    flag(m_suppress, [this](bool on) {
        changeSection(QStringLiteral("Skrit razdelek"), [on](ReportSection& s) { s.suppress = on; });
    });
    flag(m_newPageBefore, [this](bool on) {
        changeSection(QStringLiteral("Nova stran pred"), [on](ReportSection& s) { s.newPageBefore = on; });
    });
    flag(m_newPageAfterSection, [this](bool on) {
        changeSection(QStringLiteral("Nova stran za"), [on](ReportSection& s) { s.newPageAfter = on; });
    });
    flag(m_hidden, [this](bool on) {
        changeObject(QStringLiteral("Skrit predmet"), [on](ReportObject& o) { o.suppress = on; });
    });
    flag(m_descending, [this](bool on) {
        changeGroup(QStringLiteral("Padajoča skupina"), [on](ReportGroup& g) { g.descending = on; });
    });
    // newPageAfter exists in both ReportGroup and ReportSection: this box sets the group's,
    // m_newPageAfterSection the section's.
    flag(m_newPageAfter, [this](bool on) {
        changeGroup(QStringLiteral("Nova stran za skupino"), [on](ReportGroup& g) { g.newPageAfter = on; });
    });
    flag(m_resetPageNumber, [this](bool on) {
        changeGroup(QStringLiteral("Strani znova od 1"), [on](ReportGroup& g) { g.resetPageNumber = on; });
    });
    flag(m_groupTogether, [this](bool on) {
        changeGroup(QStringLiteral("Skupina skupaj"), [on](ReportGroup& g) { g.keepTogether = on; });
    });
    flag(m_landscape,
         [this](bool on) { changePage(QStringLiteral("Ležeča stran"), [on](PageSetup& p) { p.landscape = on; }); });
    // The text shown is itself the stored size, so another paper in the list would be written to
    // the document under its caption.
    connect(m_paper, &QComboBox::currentTextChanged, this, [this](const QString& paper) {
        changePage(QStringLiteral("Papir"), [paper](PageSetup& p) { p.size = paper; });
    });

    // The wheel scrolls the panel; it changes a value only in the field being edited
    for (QWidget* field : findChildren<QWidget*>())
        if (qobject_cast<QComboBox*>(field) || qobject_cast<QAbstractSpinBox*>(field)) {
            // StrongFocus leaves out focus by the wheel. Otherwise turning the wheel over a field
            // could focus it first, and eventFilter would then let the value change. The loop
            // finds just the controls that exist by now, so it has to stay after the last of them
            // is made.
            field->setFocusPolicy(Qt::StrongFocus);
            field->installEventFilter(this);
        }

    // Both signals lead to the same full refresh: a change can alter the values shown, a new
    // selection alters whose values they are.
    connect(&m_document, &DesignDocument::changed, this, &PropertiesPanel::showValues);
    connect(&m_canvas, &DesignCanvas::selectionChanged, this, &PropertiesPanel::showValues);
    showValues();
}

bool PropertiesPanel::eventFilter(QObject* watched, QEvent* event) {
    // The cast holds because the constructor installs the filter on widgets alone. Returning true
    // keeps the event from the field, and ignoring it lets Qt hand it to the parent; with true
    // alone the panel would not scroll.
    if (event->type() == QEvent::Wheel && !static_cast<QWidget*>(watched)->hasFocus()) {
        event->ignore();  // on to the scrolling panel
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The page box also depends on the selection, so showValues decides on its visibility: with an
// object selected it stays hidden even when `shown` is true.
void PropertiesPanel::setPageShown(bool shown) {
    m_pageShown = shown;
    showValues();
}

// Applies one edit to all the selected objects within a single change of the document. Nothing
// happens while values are being shown or when no object is selected.
void PropertiesPanel::changeObject(const QString& what, const std::function<void(ReportObject&)>& edit) {
    const QList<ObjectId> selected = m_canvas.selection();
    if (m_showing || selected.isEmpty())
        return;
    // The objects are found by id in the report handed over, in all sections, as a selection may
    // reach across several. `selected` and `edit` are captured by reference, so the function must
    // have run by the time change returns.
    m_document.change(what, [&](ReportDefinition& report) {
        for (ReportSection& section : report.sections)
            for (ReportObject& o : section.objects)
                if (selected.contains(o.id))
                    edit(o);
    });
}

void PropertiesPanel::changeSection(const QString& what, const std::function<void(ReportSection&)>& edit) {
    // A negative index means that no section is current; it must not get as far as the list.
    const int section = m_canvas.currentSection();
    if (m_showing || section < 0)
        return;
    m_document.change(what, [&](ReportDefinition& report) { edit(report.sections[section]); });
}

void PropertiesPanel::changeGroup(const QString& what, const std::function<void(ReportGroup&)>& edit) {
    const int section = m_canvas.currentSection();
    if (m_showing || section < 0)
        return;
    // A section carries its group's number counted from 1, and a number below 1 means no group: 2
    // is groups[1]. Numbers outside the list are turned away before change is called, so no step
    // without an effect is made.
    const int group = m_document.report().sections[section].group;
    if (group < 1 || group > m_document.report().groups.size())
        return;
    m_document.change(what, [&](ReportDefinition& report) { edit(report.groups[group - 1]); });
}

// The page needs no selection, so m_showing is the one condition.
void PropertiesPanel::changePage(const QString& what, const std::function<void(PageSetup&)>& edit) {
    if (m_showing)
        return;
    m_document.change(what, [&](ReportDefinition& report) { edit(report.page); });
}

void PropertiesPanel::showValues() {
    // Setting a spin box or a combo box below emits its change signal. Without the flag a mere
    // refresh would write to the document, possibly rounded values, and could call itself again
    // through changed. A return added before the end would leave the flag set and the panel deaf
    // to edits.
    m_showing = true;
    const ReportDefinition& report = m_document.report();
    const QList<ObjectId> selected = m_canvas.selection();
    const int section = m_canvas.currentSection();
    m_objectBox->setVisible(!selected.isEmpty());
    m_pageBox->setVisible(m_pageShown && selected.isEmpty());  // an object's rows alone, unscrolled
    m_sectionBox->setVisible(section >= 0);
    // Hidden first and shown again further down just for a section that belongs to a group, so no
    // earlier group stays on view.
    m_groupBox->hide();
    if (!selected.isEmpty()) {
        // What every selected object has shows; where they differ the field is blank
        QList<const ReportObject*> objects;
        // The pointers go into the document's own objects and serve this one refresh; they must
        // not be kept, as a change may move the objects.
        for (const ObjectId id : selected)
            objects << &m_document.object(id);
        using O = const ReportObject&;
        // The value type is written out at each call because Common cannot deduce it from a
        // lambda; once it is known, the lambda converts to the function pointer.
        ShowText(m_content, Common<QString>(objects, [](O o) { return o.content; }));
        // True just when none of the selected objects is a line or a box. A text together with a
        // line differs, which gives nothing and so false, the same as lines alone.
        const bool hasContent = Common<bool>(objects, [](O o) {
                                    return o.kind != ReportObject::Kind::Line && o.kind != ReportObject::Kind::Box;
                                }).value_or(false);
        m_content->setEnabled(hasContent);
        ShowNumber(m_x, Common<double>(objects, [](O o) { return o.x; }));
        ShowNumber(m_y, Common<double>(objects, [](O o) { return o.y; }));
        ShowNumber(m_width, Common<double>(objects, [](O o) { return o.width; }));
        ShowNumber(m_height, Common<double>(objects, [](O o) { return o.height; }));
        // A family has no blank value, so a mixed selection clears the choice with index -1.
        if (const std::optional<QString> family = Common<QString>(objects, [](O o) { return o.font.family; }))
            m_font->setCurrentFont(QFont(*family));
        else
            m_font->setCurrentIndex(-1);
        ShowNumber(m_size, Common<double>(objects, [](O o) { return o.font.size; }));
        ShowFlag(m_bold, Common<bool>(objects, [](O o) { return o.font.bold; }));
        ShowFlag(m_italic, Common<bool>(objects, [](O o) { return o.font.italic; }));
        ShowFlag(m_underline, Common<bool>(objects, [](O o) { return o.font.underline; }));
        // Differing alignments give -1, which leaves the list blank and which its handler ignores.
        m_align->setCurrentIndex(Common<int>(objects, [](O o) { return int(o.align); }).value_or(-1));
        ShowText(m_format, Common<QString>(objects, [](O o) { return o.format; }));
        ShowFlag(m_canGrow, Common<bool>(objects, [](O o) { return o.canGrow; }));
        ShowText(m_color, Common<QString>(objects, [](O o) { return o.color; }));
        ShowText(m_background, Common<QString>(objects, [](O o) { return o.background; }));
        ShowNumber(m_border, Common<double>(objects, [](O o) { return o.border; }));
        m_border->setEnabled(hasContent);
        ShowFlag(m_hidden, Common<bool>(objects, [](O o) { return o.suppress; }));
        ShowText(m_suppressIf, Common<QString>(objects, [](O o) { return o.suppressIf; }));
        ShowText(m_colorFormula, Common<QString>(objects, [](O o) { return o.colorFormula; }));
        ShowText(m_backgroundFormula, Common<QString>(objects, [](O o) { return o.backgroundFormula; }));
        ShowText(m_boldIf, Common<QString>(objects, [](O o) { return o.boldIf; }));
    }
    // There is a single current section, so its values are set directly, without the blanks of a
    // mixed selection.
    if (section >= 0) {
        const ReportSection& s = report.sections[section];
        m_sectionBox->setTitle(QStringLiteral("Razdelek: ") + DesignCanvas::sectionName(s));
        m_sectionHeight->setValue(s.height);
        m_keepTogether->setChecked(s.keepTogether);
        m_suppress->setChecked(s.suppress);
        m_newPageBefore->setChecked(s.newPageBefore);
        m_newPageAfterSection->setChecked(s.newPageAfter);
        m_sectionSuppressIf->setText(s.suppressIf);
        // The same bounds as in changeGroup, so the group's box is on view when a tick in it would
        // find its group.
        const bool grouped = s.group >= 1 && s.group <= report.groups.size();
        m_groupBox->setVisible(grouped);
        if (grouped) {
            const ReportGroup& g = report.groups[s.group - 1];
            m_groupBox->setTitle(QStringLiteral("Skupina %1: %2").arg(s.group).arg(g.expression));
            m_descending->setChecked(g.descending);
            m_newPageAfter->setChecked(g.newPageAfter);
            m_resetPageNumber->setChecked(g.resetPageNumber);
            m_groupTogether->setChecked(g.keepTogether);
        }
    }
    // The case of the stored size does not matter: "a3" shows as A3. Whatever is not A3 shows as
    // A4, and the stored text stays as it is, since m_showing is still set.
    m_paper->setCurrentText(report.page.size.toUpper() == QStringLiteral("A3") ? QStringLiteral("A3")
                                                                               : QStringLiteral("A4"));
    // A title being typed is left alone: another change of the document in the meantime would
    // otherwise overwrite the unfinished text and clear its modified flag, and Typed would then
    // drop it.
    if (!m_title->hasFocus())
        m_title->setText(report.title);
    m_landscape->setChecked(report.page.landscape);
    m_left->setValue(report.page.marginLeft);
    m_top->setValue(report.page.marginTop);
    m_right->setValue(report.page.marginRight);
    m_bottom->setValue(report.page.marginBottom);
    // Cleared last, when no further control is to be set; from here on the signals count as the
    // author's edits again.
    m_showing = false;
}
