#pragma once

#include "DesignDocument.h"

#include <QWidget>

#include <optional>

class DesignCanvas;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QGroupBox;
class QLineEdit;

// The properties of the selected object in millimetres and points (position,
// size, content, font, alignment, format, can grow, colours, frame, hiding),
// of its band (height, keep together, hiding, new page before and after)
// and, with nothing selected, of the page (paper, orientation, margins).
// Each change is one undoable step of the document.
class PropertiesPanel : public QWidget {
    Q_OBJECT
public:
    PropertiesPanel(DesignDocument& document, DesignCanvas& canvas, QWidget* parent = nullptr);
    // A subreport has no page of its own.
    void setPageShown(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showValues();  // of what is selected, no change made by it
    void changeObject(const QString& what, const std::function<void(ReportObject&)>& edit);
    void changeSection(const QString& what, const std::function<void(ReportSection&)>& edit);
    void changePage(const QString& what, const std::function<void(PageSetup&)>& edit);
    QDoubleSpinBox* millimetres(const QString& name, double maximum);

    DesignDocument& m_document;
    DesignCanvas& m_canvas;
    bool m_showing = false;
    bool m_pageShown = true;  // a subreport has no page

    QGroupBox* m_objectBox;
    QDoubleSpinBox *m_x, *m_y, *m_width, *m_height, *m_size;
    QLineEdit *m_content, *m_format;
    QFontComboBox* m_font;
    QCheckBox *m_bold, *m_italic, *m_underline, *m_canGrow;
    QComboBox* m_align;
    QLineEdit *m_color, *m_background, *m_suppressIf;
    QLineEdit *m_colorFormula, *m_backgroundFormula, *m_boldIf;  // looks by formula
    QDoubleSpinBox* m_border;
    QCheckBox* m_hidden;
    QLineEdit* colourField(const QString& name, const QString& what,
                           const std::function<void(ReportObject&, const QString&)>& apply);
    // The formula editor on a hiding formula, or another of a title; nothing when cancelled.
    std::optional<QString> editHidingFormula(const QString& text);
    std::optional<QString> editFormula(const QString& title, const QString& text);
    // A line of a formula of the selected objects' looks, edited in the formula editor.
    QLineEdit* lookField(const char* name, const QString& title, QString ReportObject::*formula);
    QLineEdit* formulaField(const QString& name, QWidget* parent, const std::function<void()>& edit);

    QGroupBox* m_sectionBox;
    QDoubleSpinBox* m_sectionHeight;
    QCheckBox *m_keepTogether, *m_suppress, *m_newPageBefore, *m_newPageAfterSection;
    QLineEdit* m_sectionSuppressIf;
    QGroupBox* m_groupBox;  // a group's section: the group's own options
    QCheckBox *m_descending, *m_newPageAfter, *m_resetPageNumber, *m_groupTogether;
    void changeGroup(const QString& what, const std::function<void(ReportGroup&)>& edit);

    QGroupBox* m_pageBox;
    QLineEdit* m_title;  // the report's, printed by the special field "reportTitle"
    QComboBox* m_paper;
    QCheckBox* m_landscape;
    QDoubleSpinBox *m_left, *m_top, *m_right, *m_bottom;
};
