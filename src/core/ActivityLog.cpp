// The activity log ACT and the id counters.

#include "Data.h"
#include "Lookups.h"
#include "SqlText.h"
#include "uikit/SloDial3.h"

#include <QRandomGenerator>
#include <QThread>

namespace {

// Ends both the value and the name of a field in the Cnt text: a field SfVp holding 12 is written
// as "12#|SfVp#|".
const QString kSeparator = QStringLiteral("#|");

// The record's id; a failure to draw one is ignored and the column left to
// the database (its default or trigger), so the logged work goes on.
std::optional<qint64> activityId(TD& data, const QString& counter) {
    try {
        return data.GetId(counter);
    } catch (const EKymError&) {
        return std::nullopt;
    }
}

}  // namespace

// The condition is never true, so the query brings back the column definitions without any rows.
// They are kept in m_activityColumns, so a change to ACT is not noticed by an object that has
// already read them.
const QList<FieldDef>& TD::activityColumns() {
    if (m_activityColumns.isEmpty())
        m_activityColumns = DB.select(QStringLiteral("SELECT * FROM ACT WHERE 1 = 0")).fields();
    return m_activityColumns;
}

// Writes one ACT row describing the current record of source, whose cursor must already stand on
// it. Columns without a value are left out of the statement rather than set to null.
void TD::LogRecordChange(const DataSet& source, const QString& action, const QString& keyColumn, const QString& table) {
    const QList<FieldDef>& columns = activityColumns();
    auto hasColumn = [&columns](const QString& name) {
        return std::any_of(columns.begin(), columns.end(),
                           [&name](const FieldDef& f) { return f.name.compare(name, Qt::CaseInsensitive) == 0; });
    };
    QStringList names;
    SqlParams values;
    // Names and values are added together, so the column list, the placeholders and the bound
    // values built from them stay in step.
    auto set = [&](const QString& name, const QVariant& value) {
        names << name;
        values.append({name, value});
    };
    set(QStringLiteral("SfAct"), action);
    set(QStringLiteral("Db"), DB.connectionName());
    set(QStringLiteral("Tbl"), table.toUpper());
    set(QStringLiteral("Usr"), User);
    // This column is written only where the table ACT has it.
    if (hasColumn(QStringLiteral("Cmp")))
        set(QStringLiteral("Cmp"), ComputerName);
    set(QStringLiteral("Cas"), QDateTime::currentDateTime());
    set(QStringLiteral("Id"), source.fieldByName(keyColumn).asString());
    set(QStringLiteral("SfApp"), QStringLiteral("I"));
    const QString sfOrg =
        LookupValue(QStringLiteral("USR"), QStringLiteral("SFORG"), QStringLiteral("USR=") + SqlString(User));
    if (!sfOrg.isEmpty())
        set(QStringLiteral("SfOrg"), sfOrg.toLongLong());
    // These are copied only when the logged record has such a field and it is not null, so records
    // of unrelated tables can be logged too.
    for (const QString& name : {QStringLiteral("SfVp"), QStringLiteral("SfDog"), QStringLiteral("IdPog")})
        if (const auto field = source.findField(name); field && !field->isNull())
            set(name, field->asInteger());
    if (const auto dan = source.findField(QStringLiteral("Dan")); dan && !dan->isNull())
        set(QStringLiteral("Dan"), dan->asDate());

    // Puts the whole record into one text, value before name, in the order of its fields.
    QString content;
    for (const FieldDef& f : source.fields())
        content += source.fieldByName(f.name).asString() + kSeparator + f.name + kSeparator;
    const auto cnt = std::find_if(columns.begin(), columns.end(), [](const FieldDef& f) {
        return f.name.compare(QStringLiteral("Cnt"), Qt::CaseInsensitive) == 0;
    });
    // With a column size of 8, "12#|SfVp#|" is cut to "12#|SfVp". When no size is reported the
    // text is left whole.
    if (cnt != columns.end() && cnt->size > 0)
        content.truncate(cnt->size);  // the column keeps what fits
    set(QStringLiteral("Cnt"), content);
    if (const std::optional<qint64> id = activityId(*this, QStringLiteral("IdAct")))
        set(QStringLiteral("IdAct"), *id);

    QStringList placeholders;
    for (const QString& name : names)
        placeholders << u':' + name;
    DB.execute(QStringLiteral("INSERT INTO ACT (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                   placeholders.join(QStringLiteral(", ")) + u')',
               values);
}

// Logs an event for which there is no record to copy. It goes through the shared qAct, and its
// time is the database server's, whereas LogRecordChange takes the clock of this computer.
void TD::LogActivity(const QString& action, const QString& table, const QString& id, const QString& content) {
    qAct.Tables = QStringLiteral("ACT");
    qAct.ClearFields();
    qAct.AddField(QStringLiteral("SfAct"), action, true);
    qAct.AddField(QStringLiteral("Db"), DB.connectionName(), true);
    qAct.AddField(QStringLiteral("Tbl"), table, true);
    qAct.AddField(QStringLiteral("Usr"), User, true);
    qAct.AddField(QStringLiteral("Cmp"), ComputerName, true);
    qAct.AddField(QStringLiteral("Cas"), dialect().serverTime(), false);
    // Only the first 20 characters go into this column; the Cnt text below carries the full id.
    qAct.AddField(QStringLiteral("Id"), id.left(20), true);
    qAct.AddField(QStringLiteral("SfApp"), QStringLiteral("N"), true);
    qAct.AddField(QStringLiteral("Cnt"), StoredOneLine({content + kSeparator + id + kSeparator}), true);
    // Inside this condition id is the number of the log row itself and hides the parameter of the
    // same name.
    if (const std::optional<qint64> id = activityId(*this, QStringLiteral("IDACT")))
        qAct.AddField(QStringLiteral("IdAct"), QString::number(*id), false);
    qAct.Insert();
}

// Opens Act on the rows that match where, which goes into the statement as it is given. Act is
// shared, so whatever it had open is closed and its old conditions are dropped first.
void TD::OpenActQuery(const QString& table, const QString& where) {
    Act.Close();
    Act.Columns = QStringLiteral("*");
    Act.FromClause = table;
    Act.Tables = table;
    Act.ClearConditions();
    Act.WhereClause = where;
    Act.Open();
}

void TD::CloseActQuery() { Act.Close(); }

// Reads the record back so that the log shows what the database really holds, including values it
// filled in itself. Call it after an insert or update; a deleted row can no longer be found this
// way.
void TD::LogWrittenRecord(const QString& action, const QString& keyColumn, qint64 id, const QString& table) {
    OpenActQuery(table, keyColumn + u'=' + QString::number(id));
    LogRecordChange(Act.data(), action, keyColumn, table);
    CloseActQuery();
}

// Draws the next id from one of three sources: the sequence mapped to the name, the dialect's own
// statement for IDACT, or else the column of that name in the one-row table ID. In the last case
// the name becomes part of the SQL, so it must be a real column.
qint64 TD::GetId(const QString& name) {
    const QString upper = name.toUpper();
    if (SequenceMap.contains(upper))
        return NextSequenceValue(SequenceMap.value(upper));
    if (upper == QStringLiteral("IDACT")) {
        const QString failed = QStringLiteral("Napaka pri sekvenci ACT_IDACT_SEQ !");
        // Whatever goes wrong, an empty result included, reaches the caller as the same message.
        try {
            const DataSet next = DB.select(dialect().activityIdSql());
            if (next.isEmpty())
                throw EKymError(failed);
            return next.field(0).asInteger();
        } catch (const EKymError&) {
            throw EKymError(failed);
        }
    }
    const QString failed = QStringLiteral("Napaka pri posodabljanju zapisa v tabeli ID. Polje: ") + name +
                           QStringLiteral(", RowsAffected: ");
    // The update succeeds only if the counter still holds the value just read. If two processes
    // both read 41, the first writes 42 and gets it; the other changes no row, reads 42 on its
    // next round and takes 43.
    for (int failures = 0;;) {
        const DataSet row = DB.select(QStringLiteral("SELECT ") + name + QStringLiteral(" FROM ID WHERE Id = 1"));
        if (row.isEmpty())
            throw EKymError(failed + u'0');  // no counter row: no retry can help
        // In SQL a null never equals anything, so an unset counter needs the IS NULL form of the
        // update.
        const bool wasNull = row.field(0).isNull();
        const qint64 old = row.field(0).asInteger();
        const qint64 next = old + 1;
        const int changed =
            wasNull ? DB.execute(QStringLiteral("UPDATE ID SET ") + name + QStringLiteral(" = :New WHERE Id = 1 AND ") +
                                     name + QStringLiteral(" IS NULL"),
                                 {{QStringLiteral("New"), next}})
                    : DB.execute(QStringLiteral("UPDATE ID SET ") + name + QStringLiteral(" = :New WHERE Id = 1 AND ") +
                                     name + QStringLiteral(" = :Old"),
                                 {{QStringLiteral("New"), next}, {QStringLiteral("Old"), old}});
        if (changed == 1)
            return next;
        // Another process drew it: a short wait of its own, growing, so two never go on in step.
        QThread::usleep(QRandomGenerator::global()->bounded(quint32(100 * (failures + 1))));
        // The first 99 failures are retried silently. From the hundredth on the user is asked
        // after each one, and a refusal ends in the error.
        if (++failures >= 100 && !RetryDlg(QStringLiteral("Posodabljanje zapisa v tabeli ID - kolona ") + name +
                                           QStringLiteral(" ni uspelo. Želite poskusiti ponovno ?")))
            throw EKymError(failed + QString::number(changed));
    }
}

qint64 TD::NextSequenceValue(const QString& sequence) {
    qIdSeq.SQL = QStringList{dialect().nextSequenceValueSql(sequence)};
    try {
        qIdSeq.Open();
        if (qIdSeq.IsEmpty())
            throw EDatabaseError(QStringLiteral("Sekvenca %1 ne obstaja.").arg(sequence));
        // The statement supplied by the dialect must name its column NewId. The value is copied
        // out before the query is closed.
        const qint64 value = qIdSeq.FieldByName(QStringLiteral("NewId")).asInteger();
        qIdSeq.Close();
        return value;
    } catch (const EKymError& error) {
        // The query is shared by later calls, so it is closed on failure as well.
        qIdSeq.Close();
        throw EKymError(QString::fromLatin1(error.className()) + QStringLiteral(": napaka pri sekvenci ") + sequence +
                        QStringLiteral(". Sporočilo: ") + error.message());
    }
}

void TD::LoadSequenceMap() {
    qKymSeq.Close();
    qKymSeq.SQL = QStringList{QStringLiteral("SELECT IdName, SeqName "), QStringLiteral("FROM KYMSEQ ORDER BY IdName")};
    qKymSeq.Open();
    // Cleared only after the query has opened, so a failed read leaves the previous map in use.
    SequenceMap.clear();
    for (qKymSeq.First(); !qKymSeq.Eof(); qKymSeq.Next()) {
        // Upper case is needed because GetId looks names up in that form.
        const QString name = qKymSeq.FieldByName(QStringLiteral("IDNAME")).asString().trimmed().toUpper();
        // When a name occurs twice, the row read first counts.
        if (!SequenceMap.contains(name))
            SequenceMap.insert(name, qKymSeq.FieldByName(QStringLiteral("SEQNAME")).asString().trimmed());
    }
    qKymSeq.Close();
}
