// The embedded database keeps its locks whatever a window does: the
// program's file dialogs shown on the database's own folder tell the files'
// types by their names, so another process can neither take the database
// from under the program nor lose its write-ahead log, and a row the program
// adds after the dialog is read back by that other process.
#include "TestDataModule.h"

#include "platform/FileDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// The POSIX locks this process holds, as the kernel lists them. The list is
// read a page at a time while other processes lock and unlock, so one
// reading may show a line twice or miss one: this process's locks do not
// change meanwhile, so a few readings together show each lock once.
QStringList locksHeld() {
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
    QStringList held;
    for (int reading = 0; reading < 5; ++reading) {
        QFile locks(QStringLiteral("/proc/locks"));
        if (!locks.open(QIODevice::ReadOnly))
            return {QStringLiteral("/proc/locks unreadable")};
        for (const QByteArray& line : locks.readAll().split('\n')) {
            const QList<QByteArray> words = line.simplified().split(' ');
            if (words.size() >= 8 && words.at(1) == "POSIX" && words.at(4) == pid)
                held << QString::fromLatin1(words.mid(3).join(' '));
        }
    }
    held.sort();
    held.removeDuplicates();
    return held;
}

QString otherProcess(const QString& database, const QString& sql) {
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {database, sql});
    sqlite.waitForFinished(30000);
    return QString::fromUtf8(sqlite.readAllStandardOutput() + sqlite.readAllStandardError()).trimmed();
}

TEST(EmbeddedDatabaseLocks, AFileDialogOnTheDatabasesFolderLeavesTheDatabaseToTheProgram) {
    TestDataModule module(TestServer::Sqlite);
    module.start();
    const QString database = module.database.serverName();
    module.exec(QStringLiteral(
        "INSERT INTO KATEGORIJE (ID_KATEGORIJA, OPIS_KATEGORIJE, PROGRAM) VALUES (1, 'Pred pogovorom', 'P')"));
    const QStringList before = locksHeld();
    ASSERT_FALSE(before.isEmpty()) << "the open database holds its locks";
    ASSERT_TRUE(QFile::exists(database + QStringLiteral("-wal")));

    for (const bool save : {true, false}) {
        TFileDialog dialog(nullptr, QStringLiteral("Sql izvoz vseh poročil"), QFileInfo(database).absolutePath(),
                           QStringLiteral("Vse (*)"));
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setViewMode(QFileDialog::Detail);  // the type column asked for every file
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto* files = dialog.findChild<QFileSystemModel*>();
        ASSERT_NE(files, nullptr);
        const QModelIndex folder = files->index(QFileInfo(database).absolutePath());
        ASSERT_TRUE(QTest::qWaitFor([&] { return files->rowCount(folder) >= 3; }, 10000))
            << "the database and its -wal and -shm listed";
        const auto gathered = [&] {  // the file information gathered in its thread
            for (int row = 0; row < files->rowCount(folder); ++row)
                if (files->index(row, 2, folder).data().toString().isEmpty() ||
                    dialog.proxyModel()->mapFromSource(files->index(row, 3, folder)).data().toString().isEmpty())
                    return false;
            return true;
        };
        ASSERT_TRUE(QTest::qWaitFor(gathered, 30000));
        for (int row = 0; row < files->rowCount(folder); ++row) {
            EXPECT_FALSE(files->index(row, 2, folder).data().toString().isEmpty());
            // what the person reads: the modification time in the regional format
            const QModelIndex shown = dialog.proxyModel()->mapFromSource(files->index(row, 3, folder));
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d{1,2}:\\d\\d$"))
                            .match(shown.data().toString())
                            .hasMatch())
                << shown.data().toString().toStdString();
            // ... whole, not cut to "14.12.2…6 11:05"
            auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_NE(details, nullptr);
            EXPECT_GT(details->header()->sectionSize(3),
                      details->fontMetrics().horizontalAdvance(shown.data().toString()));
            EXPECT_LE(details->header()->sectionPosition(3) + details->header()->sectionSize(3),
                      details->viewport()->width())
                << "the time is in view without scrolling";
        }
        dialog.reject();
    }
    EXPECT_EQ(locksHeld().join('\n').toStdString(), before.join('\n').toStdString()) << "no lock lost by the dialog";

    // Another process reads and closes: the program's log ahead stays, and the
    // program's next row is visible to it.
    EXPECT_EQ(otherProcess(database, QStringLiteral("SELECT OPIS_KATEGORIJE FROM KATEGORIJE")),
              QStringLiteral("Pred pogovorom"));
    EXPECT_TRUE(QFile::exists(database + QStringLiteral("-wal")))
        << "the other process was not the last one on the database";
    module.exec(QStringLiteral(
        "INSERT INTO KATEGORIJE (ID_KATEGORIJA, OPIS_KATEGORIJE, PROGRAM) VALUES (2, 'Po pogovoru', 'P')"));
    EXPECT_EQ(otherProcess(database, QStringLiteral("SELECT COUNT(*) FROM KATEGORIJE")), QStringLiteral("2"));
    // Taking the database for itself alone is refused while the program has it open.
    EXPECT_TRUE(otherProcess(database, QStringLiteral("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; INSERT INTO "
                                                      "KATEGORIJE (ID_KATEGORIJA, OPIS_KATEGORIJE, "
                                                      "PROGRAM) VALUES (3, 'Tuj', 'P'); COMMIT;"))
                    .contains(QStringLiteral("locked")));
    EXPECT_EQ(module.select(QStringLiteral("SELECT COUNT(*) FROM KATEGORIJE")).field(0).asInteger(), 2);
}

}  // namespace
