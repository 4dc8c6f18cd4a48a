/*
 * Works out what one run of a report changed against its file and puts those changes onto another
 * copy of the definition. between compares the file's definition with the run's and keeps the
 * differences in a RunValues; appliedTo writes them into the report passed to it. Both sides must
 * use the same bracketed form of the selection and the same upper-case names, or a value is
 * silently not found again.
 */
#include "RunValues.h"

#include <QStringList>

RunValues RunValues::between(const ReportDefinition& file, const ReportDefinition& job) {
    RunValues values;
    values.title = job.title;
    const QString own = file.data.selection.trimmed();
    const QString all = job.data.selection.trimmed();
    // The run puts the report's own selection first, bracketed: "(own) and (entered)"
    const QString ownPart = u'(' + own + QStringLiteral(") and (");
    // With own "x=1" and the run's "(x=1) and (y=2)", ownPart is 11 characters long and the middle
    // of 15 - 11 - 1 = 3 characters gives "y=2". A selection of another form leaves the result
    // empty.
    if (own.isEmpty())
        values.selection = all;
    else if (all.startsWith(ownPart) && all.endsWith(u')'))
        values.selection = all.mid(ownPart.size(), all.size() - ownPart.size() - 1).trimmed();
    for (const NamedFormula& f : job.formulas) {
        const auto same = std::find_if(file.formulas.begin(), file.formulas.end(), [&f](const NamedFormula& o) {
            return o.name.compare(f.name, Qt::CaseInsensitive) == 0;
        });
        // A formula with unchanged text is left out, so appliedTo keeps whatever text the report
        // given to it has.
        if (same == file.formulas.end() || same->text != f.text)
            values.formulas.insert(f.name.toUpper(), f.text);
    }
    // Parameters are taken without comparing, unchanged values too.
    for (const ParameterField& p : job.parameters)
        values.parameters.insert(p.name.toUpper(), p.defaultValue);
    return values;
}

ReportDefinition RunValues::appliedTo(ReportDefinition report) const {
    if (!title.isEmpty())
        report.title = title;
    // With nothing entered the report's selection stays untouched, spaces included; otherwise the
    // form that between takes apart is built again.
    const QString own = report.data.selection.trimmed();
    if (!selection.isEmpty())
        report.data.selection = own.isEmpty() ? selection : u'(' + own + QStringLiteral(") and (") + selection + u')';
    // Only formulas the report already has are filled, none is added. A text given as empty still
    // replaces the old one, because the test is whether the name is found.
    for (NamedFormula& f : report.formulas)
        if (const auto given = formulas.constFind(f.name.toUpper()); given != formulas.constEnd())
            f.text = *given;
    for (ParameterField& p : report.parameters)
        if (const auto given = parameters.constFind(p.name.toUpper()); given != parameters.constEnd())
            p.defaultValue = *given;
    return report;
}

// Spaces around the name and its letter case do not matter: " f_org_x " becomes "F_ORG_X" and
// matches by prefix, while "FILTER2" matches nothing.
bool FilledByProgram(const QString& formulaName) {
    static const QStringList names{QStringLiteral("PODJETJE"),
                                   QStringLiteral("FBANKA"),
                                   QStringLiteral("FILTER"),
                                   QStringLiteral("F_EUROOBD"),
                                   QStringLiteral("F_EUROOBD_ES"),
                                   QStringLiteral("F_EUROOBD_EE"),
                                   QStringLiteral("F_IDOBD"),
                                   QStringLiteral("F_DANOBD"),
                                   QStringLiteral("F_DANVLN"),
                                   QStringLiteral("F_DANTCN"),
                                   QStringLiteral("F_VLT"),
                                   QStringLiteral("FUPORABNIK"),
                                   QStringLiteral("UPORABNIK"),
                                   QStringLiteral("TCN_DATE_BEGIN_MONTH"),
                                   QStringLiteral("TCN_DATE_END_MONTH"),
                                   QStringLiteral("TCN_DATE_END_LAST_YEAR")};
    static const QStringList prefixes{QStringLiteral("F_TECAJ_"), QStringLiteral("TECAJ_"), QStringLiteral("F_ORG_"),
                                      QStringLiteral("F_PDB_")};
    const QString name = formulaName.trimmed().toUpper();
    return names.contains(name) ||
           std::any_of(prefixes.begin(), prefixes.end(), [&name](const QString& p) { return name.startsWith(p); });
}
