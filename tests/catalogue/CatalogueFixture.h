/*
 * Fills the database with a small catalogue and gives the tests short ways to read back what the
 * program changed. The rows are inserted before the module is started, and starting it is left to
 * the test, which can first add files or rows of its own. The helpers query the database directly,
 * so a check does not depend on what a window shows.
 */
#pragma once

#include "TestDataModule.h"

#include <QDir>

// A catalogue of program POROCILA on SQLite or PostgreSQL: category 1 with
// reports 1 (number 1), 2 (number 2, denied to the user) and 10000005
// (number 5); category 2 without reports; category 3 of another program.
class CatalogueFixture : public OnBothDataModules {
protected:
    void SetUp() override {
        OnBothDataModules::SetUp();
        QDir().mkpath(module().folder.filePath(QStringLiteral("Report")));
        // The large key of the third report matters: a report added later gets the next one,
        // 10000006. The RGTUSRDATA row is what denies report 2 to user ana.
        for (const char* sql : {
                 "INSERT INTO KATEGORIJE (ID_KATEGORIJA, OPIS_KATEGORIJE, PROGRAM) VALUES (1, 'Pogodbe', 'POROCILA')",
                 "INSERT INTO KATEGORIJE (ID_KATEGORIJA, OPIS_KATEGORIJE, PROGRAM) VALUES (2, 'Prazna', 'POROCILA')",
                 "INSERT INTO KATEGORIJE (ID_KATEGORIJA, OPIS_KATEGORIJE, PROGRAM) VALUES (3, 'Tuja', 'DRUGO')",
                 "INSERT INTO POROCILA (ID_POROCILA, ID_KATEGORIJA, STEVILKA_POR, NASLOV_POR, DATOTEKA_POR, "
                 "OPIS_POROCILA, FILTER_POROCILA) "
                 "VALUES (1, 1, 1, 'Seznam pogodb', 'Pogodbe.rpt', '', '')",
                 "INSERT INTO POROCILA (ID_POROCILA, ID_KATEGORIJA, STEVILKA_POR, NASLOV_POR, DATOTEKA_POR, "
                 "OPIS_POROCILA, FILTER_POROCILA) "
                 "VALUES (2, 1, 2, 'Interni pregled', 'Pogodbe.rpt', '', '')",
                 "INSERT INTO POROCILA (ID_POROCILA, ID_KATEGORIJA, STEVILKA_POR, NASLOV_POR, DATOTEKA_POR, "
                 "OPIS_POROCILA, FILTER_POROCILA) "
                 "VALUES (10000005, 1, 5, 'Izpisek', 'Izpisek.rpt', 'Izpisek.sql', '')",
                 "INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, POLJE, NASLOV_PAR, PREVERI, VIDNO, TIP_PAR, "
                 "TIP_PODATKA, SORTIRANJE, KLJUC) "
                 "VALUES (5, 1, '{POG.DAN}', 'Datum', 5, 1, 'S', 'D', 1, 'N')",
                 "INSERT INTO RGTUSRDATA (IDDATA, SFRGT, USR) VALUES ('2', '220', 'ana')",
             })
            module().exec(QString::fromUtf8(sql));
    }

    // The activity records of a table as "action key" lines, in order.
    QStringList activity(const QString& table) {
        // Ordered by the key of the log, so the lines follow the order of writing, such as "+
        // 10000006" and then "^ 10000006".
        const DataSet rows =
            module().select(QStringLiteral("SELECT SFACT, ID FROM ACT WHERE TBL = '%1' ORDER BY IDACT").arg(table));
        QStringList lines;
        for (int r = 0; r < rows.recordCount(); ++r)
            lines << rows.textAt(r, QStringLiteral("SFACT")) + u' ' + rows.textAt(r, QStringLiteral("ID"));
        return lines;
    }
    QString value(const QString& sql) {
        const DataSet rows = module().select(sql);
        return rows.isEmpty() ? QStringLiteral("<none>") : rows.fieldAt(0, 0).asString();
    }
    static QString demoReport(const char* name) {
        return QStringLiteral(CRPRINT_SOURCE_DIR "/demo/Report/") + QString::fromLatin1(name);
    }
};
