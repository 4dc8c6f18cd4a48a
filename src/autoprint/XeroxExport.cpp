/*
 * Builds the print file for the external print service from the job's work list and keeps account
 * of which rows have gone out in one. WriteExternalPrintFile checks the settings, drops the rows
 * RPT_HANDOVER already holds, picks a file name not yet taken, has BuildXeroxFile write the file
 * and only then records the rows. BuildXeroxFile can also be called by itself, with a name or a
 * callback that asks for one, and then records nothing. The text comes from Records, which puts
 * each contract's orders between an address record (01) and a closing record (04). Each order
 * gives a header (02) and a detail (03), filled from the work list and from look-ups in the
 * database.
 */
#include "XeroxExport.h"

#include "AutoPrintJob.h"
#include "MailDistribution.h"

#include "core/Data.h"
#include "core/TextRoutines.h"
#include "platform/AppPaths.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/Regional.h"
#include "platform/StoredDates.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// MM is the month in these patterns, so the minutes are written NN.
const QString kDate = QStringLiteral("DD.MM.YYYY");
const QString kDateTime = QStringLiteral("DD.MM.YYYY HH:NN:SS");

// Fields each followed by ";", and no line break inside the record.
QString record(const QStringList& fields) {
    // An empty field still gets its ";", which keeps every later field in its place: "02", "" and
    // "S" give "02;;S;". Line breaks are taken out, not replaced by a blank, because one left in a
    // field would split the record in two.
    QString line;
    for (const QString& field : fields)
        line += field + u';';
    line.remove(u'\r').remove(u'\n');
    return line;
}

// A date or time of the work list, also where SQLite gives it as stored text.
QDateTime moment(const DataSet& rows, int row, const QString& column) {
    // A column the list lacks, or a null in it, gives an invalid QDateTime, which formatted()
    // turns into an empty field.
    const int index = rows.indexOf(column);
    if (index < 0)
        return {};
    const Field field = rows.fieldAt(row, index);
    if (field.isNull())
        return {};
    if (field.kind() == FieldKind::Date || field.kind() == FieldKind::DateTime || field.kind() == FieldKind::Time)
        return field.asDateTime();
    // Any other kind of field is read as text: first in the stored form, and only if that fails in
    // the system's regional form.
    const QString text = field.asString().trimmed();
    const QDateTime stored = StoredDates::parse(text);
    return stored.isValid() ? stored : Regional::system().strToDateTime(text);
}

// An invalid moment becomes an empty string, so callers need not check what moment() returned.
QString formatted(const QString& format, const QDateTime& value) {
    return value.isValid() ? Regional::system().formatDateTime(format, value) : QString();
}

}  // namespace

TXeroxExport::TXeroxExport(TAutoPrintJob& job) : m_job(job) {}

// Both names come from section XEROX of AutoPrint.ini in the program folder. The ini file is
// opened at each call, so Records calls this once and uses the names for all its closing records.
std::pair<QString, QString> TXeroxExport::Signatories() {
    const IniFile ini(AppPaths::programFolder() + QStringLiteral("AutoPrint.ini"));
    return {ini.readString(QStringLiteral("XEROX"), QStringLiteral("Podpisnik1")).trimmed(),
            ini.readString(QStringLiteral("XEROX"), QStringLiteral("Podpisnik2")).trimmed()};
}

// The configured name is a pattern expanded with the job's Dan, so the result can differ from day
// to day. It can also be blank, which WriteExternalPrintFile checks before it goes on.
QString TXeroxExport::FileNameSetting() const {
    return AppPaths::nativePath(
        ExpandDatePattern(m_job.Settings.GetSetting(QStringLiteral("datotekatiskanja")), m_job.Dan));
}

// The first row's first column of a look-up, its value bound; empty when none.
QString TXeroxExport::lookup(const QString& sql, const QVariant& value) const {
    // The statement passed in must name its one parameter :V, since that is the name bound here.
    const DataSet found = D->DB.select(sql, {{QStringLiteral("V"), value}});
    return found.isEmpty() ? QString() : found.field(0).asString();
}

// Code names share the table SIF, where SSF tells the lists apart; the same code may stand in
// several lists, so both are needed to find the name. An empty code is answered without a query,
// an unknown one with an empty name.
QString TXeroxExport::codeName(const QString& list, const QString& code) const {
    if (code.isEmpty())
        return {};
    const DataSet found = D->DB.select(QStringLiteral("SELECT NZV FROM SIF WHERE SSF = :SSF AND SIF = :SIF"),
                                       {{QStringLiteral("SSF"), list}, {QStringLiteral("SIF"), code}});
    return found.isEmpty() ? QString() : found.field(0).asString();
}

// Makes the 01 record that opens a contract. The person is found by the row's SFOSB; when there is
// none, of() gives empty strings and the record keeps its full number of fields.
QString TXeroxExport::addressRecord(int row) {
    const DataSet person =
        D->DB.select(QStringLiteral("SELECT * FROM OSB WHERE SFOSB = :SFOSB"),
                     {{QStringLiteral("SFOSB"), m_job.RowText(row, QStringLiteral("SFOSB")).trimmed().toLongLong()}});
    const auto of = [&person](const char* column) {
        return person.isEmpty() ? QString() : person.textAt(0, QString::fromLatin1(column));
    };
    QStringList address(4);
    // A free address in TXTNSL takes precedence over the person's own name and address, and the
    // two are not mixed: a part missing from the free text stays empty.
    const QString free = m_job.RowText(row, QStringLiteral("TXTNSL"));
    if (!free.trimmed().isEmpty()) {
        // "\r\n" has to come first among the alternatives, otherwise such a break would count as
        // two and move the later lines down by one.
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
        const QStringList lines = free.split(lineBreak);
        address[0] = lines.value(0).trimmed();
        address[1] = lines.value(1).trimmed();
        // The fourth line holds postcode and town, parted at its first blank: "1000 Ljubljana"
        // gives "1000" and "Ljubljana". Without a blank the whole line is the town. The third line
        // is not used, and with fewer than four lines both parts stay empty.
        if (lines.size() >= 4) {
            const QString& town = lines[3];
            const qsizetype blank = town.indexOf(u' ');
            address[2] = blank < 0 ? QString() : town.left(blank).trimmed();
            address[3] = blank < 0 ? town.trimmed() : town.mid(blank + 1).trimmed();
        }
    } else {
        address = QStringList{QString(of("IME") + u' ' + of("NZV")).trimmed(), of("NSL").trimmed(), of("PST").trimmed(),
                              of("MST").trimmed()};
    }
    // Both conditions must hold. The result decides two fields of the record: the "SI" put before
    // the number in DVS, and the closing P or F.
    const bool vatPayer = of("DZ") == QStringLiteral("D") && of("SFDRZ") == QStringLiteral("SI");
    const QString card = m_job.RowText(row, QStringLiteral("KRTKDD")).trimmed();
    const DataSet* rows = m_job.WorkList();
    return record(QStringList{QStringLiteral("01")} + address +
                  QStringList{card, card, (vatPayer ? QStringLiteral("SI") : QString()) + of("DVS").trimmed(),
                              QStringLiteral("Ljubljana"), formatted(kDate, moment(*rows, row, QStringLiteral("DAN"))),
                              QStringLiteral("01"), vatPayer ? QStringLiteral("P") : QStringLiteral("F")});
}

// Makes the 02 record of one order. Its number is STNRC with the year of DAN, so 125 on a day in
// 2024 becomes "125/2024". Its time is STN when DOGNRC is O and SPR for any other kind.
QString TXeroxExport::orderHeader(int row) {
    const DataSet& rows = *m_job.WorkList();
    const QString kind = m_job.RowText(row, QStringLiteral("DOGNRC")),
                  state = m_job.RowText(row, QStringLiteral("SFSNR"));
    const QString market = m_job.RowText(row, QStringLiteral("SFTRG")).trimmed();
    // S is the letter for whatever the cases below don't name, for instance DOGNRC O with a state
    // other than K, C or s. The comparison is case-sensitive: state "s" gives D, while "S" stays
    // S.
    QString letter = QStringLiteral("S");
    if (kind == QStringLiteral("P"))
        letter = QStringLiteral("P");
    else if (kind == QStringLiteral("O") && state == QStringLiteral("K"))
        letter = QStringLiteral("O");
    else if (kind == QStringLiteral("O") && state == QStringLiteral("C"))
        letter = QStringLiteral("C");
    else if (kind == QStringLiteral("O") && state == QStringLiteral("s"))
        letter = QStringLiteral("D");
    return record(QStringList{
        QStringLiteral("02"),
        m_job.RowText(row, QStringLiteral("STNRC")) + u'/' +
            formatted(QStringLiteral("YYYY"), moment(rows, row, QStringLiteral("DAN"))),
        formatted(kDateTime,
                  moment(rows, row, kind != QStringLiteral("O") ? QStringLiteral("SPR") : QStringLiteral("STN"))),
        market.isEmpty() ? QString()
                         : lookup(QStringLiteral("SELECT NZV FROM TRG WHERE SFTRG = :V"), market.toLongLong()),
        letter});
}

// Makes the 03 record of one order, always with 18 fields; what does not apply to the order is
// written empty, not left out.
QString TXeroxExport::orderDetail(int row) {
    const DataSet& rows = *m_job.WorkList();
    const auto number = [&](const char* column) {
        const QString name = QString::fromLatin1(column);
        // Empty text counts as 0, so the field is asked for its number only when it holds
        // something.
        return m_job.RowText(row, name).isEmpty() ? 0.0 : rows.fieldAt(row, rows.indexOf(name)).asFloat();
    };
    const Regional& regional = Regional::system();
    const qint64 security = m_job.RowText(row, QStringLiteral("SFVP")).trimmed().toLongLong();
    // The price stays empty unless SFNRCTCJ is L. With L it has three decimals and then its unit:
    // "%" when SFGLVENT says so, otherwise the short name of the currency the security is
    // denominated in.
    QString price;
    if (m_job.RowText(row, QStringLiteral("SFNRCTCJ")) == QStringLiteral("L")) {
        const QString unit = m_job.RowText(row, QStringLiteral("SFGLVENT"));
        price = regional.formatFloat(QStringLiteral("#,##0.000"), number("GLVTCJ")) + u' ' +
                (unit != QStringLiteral("%")
                     ? lookup(QStringLiteral(
                                  "SELECT VLT.KRT FROM SFVP, VLT WHERE SFVP.SFVLTNMN = VLT.SFVLT AND SFVP.SFVP = :V"),
                              security)
                     : unit);
    }
    const QString line = m_job.RowText(row, QStringLiteral("SFDJV"));
    const QString brokerCode = m_job.RowText(row, QStringLiteral("SFBRK"));
    QString broker;
    if (!brokerCode.isEmpty()) {
        // The broker's name is reached from the row's code through BRK to OSB. Trimming drops the
        // blank left when one part of the name is missing, and " l.r." is added only to a name
        // that was found, so it never stands alone.
        const DataSet found = D->DB.select(
            QStringLiteral("SELECT OSB.IME, OSB.NZV FROM OSB, BRK WHERE OSB.SFOSB = BRK.SFOSB AND BRK.SFBRK = :V"),
            {{QStringLiteral("V"), brokerCode}});
        if (!found.isEmpty())
            broker = QString(found.textAt(0, QStringLiteral("IME")) + u' ' + found.textAt(0, QStringLiteral("NZV")))
                         .trimmed();
        if (!broker.isEmpty())
            broker += QStringLiteral(" l.r.");
    }
    const QDateTime placed = moment(rows, row, QStringLiteral("SPR"));
    // The same pair of values that gives the letter O in orderHeader. Only then are the last two
    // fields, NVD and the time in STN, filled.
    const bool executed = m_job.RowText(row, QStringLiteral("DOGNRC")) == QStringLiteral("O") &&
                          m_job.RowText(row, QStringLiteral("SFSNR")) == QStringLiteral("K");
    return record(QStringList{
        QStringLiteral("03"), codeName(QStringLiteral("NRC"), m_job.RowText(row, QStringLiteral("SFNRC"))),
        regional.formatFloat(QStringLiteral("#,##0.##"), number("LOT")) + QStringLiteral(" lotov ") +
            lookup(QStringLiteral("SELECT KRT FROM SFVP WHERE SFVP = :V"), security),
        codeName(QStringLiteral("NRCTCJ"), m_job.RowText(row, QStringLiteral("SFNRCTCJ"))), price,
        codeName(QStringLiteral("NRCPGJ"), m_job.RowText(row, QStringLiteral("SFNRCPGJ"))),
        m_job.RowText(row, QStringLiteral("LOTMIN")),
        codeName(QStringLiteral("NRCTRM"), m_job.RowText(row, QStringLiteral("SFNRCTRM"))),
        m_job.RowText(row, QStringLiteral("ROK")),
        QString(line + u' ' + lookup(QStringLiteral("SELECT NZV FROM DJV WHERE SFDJV = :V"), line)).trimmed(),
        formatted(kDate, placed) + u' ' + formatted(QStringLiteral("HH:NN:SS"), placed), broker,
        codeName(QStringLiteral("PRO"), m_job.RowText(row, QStringLiteral("SFPRO"))),
        codeName(QStringLiteral("PRI"), m_job.RowText(row, QStringLiteral("SFPRI"))),
        codeName(QStringLiteral("PIR"), m_job.RowText(row, QStringLiteral("BESTEXEC"))),
        number("LOTZPR") > 0 ? QStringLiteral("Transakcije smo sklepali skladno s prejetimi naročili.") : QString(),
        executed ? m_job.RowText(row, QStringLiteral("NVD")) : QString(),
        executed ? formatted(kDateTime, moment(rows, row, QStringLiteral("STN"))) : QString()});
}

// Gives the file's lines in work-list order. No value in `only` means every row, an empty list
// means none. Rows of one contract must stand together in the list, because a contract is opened
// and closed where IDPOG changes: rows with IDPOG 7, 7, 9 give 01 02 03 02 03 04 for 7 and 01 02
// 03 04 for 9.
QStringList TXeroxExport::Records(const std::optional<QList<int>>& only) {
    const DataSet* rows = m_job.WorkList();
    QStringList records;
    if (!rows || rows->isEmpty())
        return records;
    // Walking the work list, not `only`, keeps the list's order whatever the order of `only`, and
    // passes over indexes that are not in the list.
    QList<int> picked;
    for (int row = 0; row < rows->recordCount(); ++row)
        if (!only || only->contains(row))
            picked << row;
    const auto [first, second] = Signatories();
    const QString closing = record(QStringList{QStringLiteral("04"), first, QStringLiteral("Direktor sektorja"), second,
                                               QStringLiteral("Vodja oddelka")});
    TMailDistribution mail(m_job);
    QString previous;
    for (qsizetype i = 0; i < picked.size(); ++i) {
        const int row = picked[i];
        const QString current = m_job.RowText(row, QStringLiteral("IDPOG"));
        // Compared with the next picked row, not the next row of the list, so the closing record
        // also comes when the contract's remaining rows were not picked.
        const bool last = i + 1 == picked.size() || m_job.RowText(picked[i + 1], QStringLiteral("IDPOG")) != current;
        // The instruction is asked by contract, so all its rows are skipped alike and neither its
        // address nor its closing record is written.
        if (mail.HasInstruction(QStringLiteral("POSTA_NE"), current.toLongLong())) {
            previous = current;  // no paper mail for this contract
            continue;
        }
        if (current != previous)
            records << addressRecord(row);
        records << orderHeader(row) << orderDetail(row);
        previous = current;
        if (last)
            records << closing;
    }
    return records;
}

// False means only that the work list is empty. True is also returned when no name was to be had
// and nothing was written, so a caller that must know the file exists has to pass `file`, as
// WriteExternalPrintFile does. A failed write throws EPrintFileNotWritten.
bool TXeroxExport::BuildXeroxFile(const std::optional<QString>& file, const FileChoice& chooseFile,
                                  const std::optional<QList<int>>& only) {
    const DataSet* rows = m_job.WorkList();
    if (!rows || rows->isEmpty())
        return false;
    const QStringList records = Records(only);
    std::optional<QString> target = file;
    if (!target) {
        if (!chooseFile || m_job.AutomaticMode) {  // nobody to ask
            m_job.LogMessage(QStringLiteral("Datoteka za zunanji izvoz Xerox ni zapisana: ni imena datoteke."), true);
            return true;
        }
        // The callback is offered the configured name as its suggestion; no answer or an empty one
        // ends the call without a file.
        target = chooseFile(FileNameSetting());
        if (!target || target->isEmpty())
            return true;
    }
    // The result of mkpath is not looked at here: if the folder could not be made, opening the
    // file fails below and is reported there.
    QDir().mkpath(QFileInfo(*target).absolutePath());
    // QSaveFile writes to a temporary file and puts it under the target name only in commit().
    // After an error the target is as it was before, never half written.
    QSaveFile out(*target);
    QByteArray bytes;
    for (const QString& line : records)
        bytes += TextCodec::toAnsi(line) + "\r\n";
    // The order of the three matters: commit() is reached only when the file is open and every
    // byte was taken.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw EPrintFileNotWritten(
            QStringLiteral("Datoteke %1 ni mogoče zapisati: %2").arg(*target, out.errorString()));
    return true;
}

// Gives the name itself when it is free, otherwise the first free one with a number from 2 up
// before the suffix: with "a.b.txt" and "a.b_2.txt" present the result is "a.b_3.txt". It only
// looks and does not reserve the name.
QString TXeroxExport::FreeFileName(const QString& file) {
    if (!QFileInfo::exists(file))
        return file;
    const QFileInfo info(file);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    for (int n = 2;; ++n) {
        const QString other = info.path() + u'/' + info.completeBaseName() + u'_' + QString::number(n) + suffix;
        if (!QFileInfo::exists(other))
            return other;
    }
}

// A work-list row's hand-over is keyed as its stored report would be: run, day, contract, reference.
QString TXeroxExport::handoverKey(int row) const {
    // The separator keeps the two parts distinct: contract 12 with reference "3" and contract 1
    // with reference "23" would otherwise both read "123". handedOver() builds its keys the same
    // way, and the two must change together, or rows already handed over would count as owed.
    return m_job.RowText(row, QStringLiteral("IDPOG")).trimmed() + u'\x1f' + m_job.RowReference(row);
}

// Reads the keys recorded for this run and day. A job without a RunKey uses 0, here and in
// recordHandover, so the two still find each other's rows.
QSet<QString> TXeroxExport::handedOver() const {
    const DataSet rows =
        D->DB.select(QStringLiteral("SELECT IDPOG, REFSTR FROM RPT_HANDOVER WHERE IDREPORT = :IDREPORT AND DAN = :DAN"),
                     {{QStringLiteral("IDREPORT"), m_job.RunKey.value_or(0)},
                      {QStringLiteral("DAN"), D->DB.dialect().dayValue(m_job.RowDate().date())}});
    QSet<QString> keys;
    for (int r = 0; r < rows.recordCount(); ++r)
        keys << rows.textAt(r, QStringLiteral("IDPOG")).trimmed() + u'\x1f' + rows.textAt(r, QStringLiteral("REFSTR"));
    return keys;
}

// After the file is written, in one transaction (a run's writes are fenced by its lock):
// a process that dies in between hands those rows over again, never loses them.
void TXeroxExport::recordHandover(const QList<int>& rows, const QString& file) {
    // Rows that share contract and reference have one key and get one RPT_HANDOVER row, though
    // each has its own records in the file.
    QSet<QString> recorded;
    D->StartTransaction();
    try {
        for (const int row : rows) {
            if (recorded.contains(handoverKey(row)))
                continue;
            recorded << handoverKey(row);
            const QString reference = m_job.RowReference(row);
            D->DB.execute(QStringLiteral("INSERT INTO RPT_HANDOVER (IDREPORT, DAN, IDPOG, REFSTR, FILENAME, HANDED) "
                                         "VALUES (:IDREPORT, :DAN, :IDPOG, :REFSTR, :FILENAME, ") +
                              D->DB.dialect().serverTime() + u')',
                          {{QStringLiteral("IDREPORT"), m_job.RunKey.value_or(0)},
                           {QStringLiteral("DAN"), D->DB.dialect().dayValue(m_job.RowDate().date())},
                           {QStringLiteral("IDPOG"), m_job.RowText(row, QStringLiteral("IDPOG")).toLongLong()},
                           {QStringLiteral("REFSTR"), reference.isNull() ? QStringLiteral("") : reference},
                           {QStringLiteral("FILENAME"), QFileInfo(file).fileName()}});
        }
        D->Commit();
    } catch (...) {
        // A failed rollback is swallowed so that the error which stopped the inserts is the one
        // the caller sees; the bare throw below passes that one on.
        try {
            D->Rollback();
        } catch (const EKymError&) {}
        throw;
    }
}

// Returns true only when a new file was written and its rows recorded. False covers the cases with
// nothing to do: external printing not set to XEROX, an empty work list, or every row handed over
// before. A missing file name or a failed write throws.
bool TXeroxExport::WriteExternalPrintFile(const std::optional<QList<int>>& rows) {
    const QString kind = m_job.Settings.GetSetting(QStringLiteral("vrstatiskanja"));
    if (m_job.Settings.GetSetting(QStringLiteral("zunanjetiskanje")) != QStringLiteral("D") ||
        kind != QStringLiteral("XEROX"))
        return false;
    const QString named = FileNameSetting();
    // Unattended too: a run that owes the file and cannot write it has not done its work.
    if (named.trimmed().isEmpty())
        throw EKymError(QStringLiteral("Datoteka za zunanji izvoz Xerox ne obstaja."));
    m_job.LogMessage(QStringLiteral("Generiranje zunanje datoteke za sistem ") + kind, true);
    const DataSet* list = m_job.WorkList();
    if (!list || list->isEmpty())
        return false;
    // Only rows not yet handed over go into the new file. With rows 0 to 4 in the list and 0 and 1
    // recorded earlier, the file holds 2, 3 and 4. `rows`, when given, narrows the choice further.
    const QSet<QString> handed = handedOver();
    QList<int> owed;
    for (int row = 0; row < list->recordCount(); ++row)
        if ((!rows || rows->contains(row)) && !handed.contains(handoverKey(row)))
            owed << row;
    if (owed.isEmpty()) {
        m_job.LogMessage(QStringLiteral("Vse vrstice so že predane zunanjemu tiskanju; nova datoteka ni zapisana."),
                         true);
        return false;
    }
    // The day's earlier file may already be with the print house: it stays as it is.
    const QString file = FreeFileName(named);
    // FreeFileName returns its argument unchanged when nothing exists there, so a difference means
    // an earlier file was found.
    if (file != named)
        m_job.LogMessage(QStringLiteral("Datoteka %1 že obstaja in ostane nespremenjena; nova je %2.").arg(named, file),
                         true);
    if (!BuildXeroxFile(file, {}, owed))
        return false;
    // Must stay after the write: recorded first, rows would count as handed over even if the file
    // then failed. All owed rows are recorded, including those Records left out because their
    // contract takes no paper mail, so they are not owed again next time.
    recordHandover(owed, file);
    m_job.LogMessage(QStringLiteral("Uspešno generirana datoteka: ") + file, true);
    return true;
}
