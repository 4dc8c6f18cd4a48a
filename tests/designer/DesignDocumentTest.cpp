#include "designer/DesignDocument.h"
#include "reportengine/ReportFile.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QStringList demoReports() {
    QStringList paths;
    const QDir folder(QStringLiteral(CRPRINT_SOURCE_DIR "/demo/Report"));
    for (const QString& name : folder.entryList({QStringLiteral("*.rpt")}, QDir::Files, QDir::Name))
        paths << folder.filePath(name);
    return paths;
}

// The first object of the report, wherever it stands.
ObjectPlace firstObject(const ReportDefinition& report) {
    for (int s = 0; s < report.sections.size(); ++s)
        if (!report.sections[s].objects.isEmpty())
            return {s, 0};
    return {};
}

// A demo report opened, saved untouched, then with one object moved: the
// file differs from the original in that object's line alone, and reads back
// as the original with the object moved.
TEST(DesignDocument, EachDemoReportWithOneObjectMovedKeepsEverythingElse) {
    const QStringList reports = demoReports();
    ASSERT_GE(reports.size(), 5);
    QTemporaryDir dir;
    for (const QString& original : reports) {
        SCOPED_TRACE(original.toStdString());
        const QString copy = dir.filePath(QFileInfo(original).fileName());
        QFile::copy(original, copy);
        DesignDocument document;
        document.open(copy);
        EXPECT_FALSE(document.isModified());
        document.save();
        EXPECT_EQ(ReadReportFile(copy), ReadReportFile(original)) << "saved untouched";

        const ObjectPlace moved = firstObject(document.report());
        ASSERT_GE(moved.section, 0);
        document.moveObjects({document.report().sections[moved.section].objects[moved.index].id}, 1.5, 0.5);
        EXPECT_TRUE(document.isModified());
        document.save();
        EXPECT_FALSE(document.isModified());

        ReportDefinition expected = ReadReportFile(original);
        expected.sections[moved.section].objects[moved.index].x += 1.5;
        expected.sections[moved.section].objects[moved.index].y += 0.5;
        EXPECT_EQ(ReadReportFile(copy), expected);
        const QList<QByteArray> before = contents(original).split('\n'), after = contents(copy).split('\n');
        ASSERT_EQ(before.size(), after.size());
        int changedLines = 0;
        for (int i = 0; i < before.size(); ++i)
            changedLines += before[i] != after[i];
        EXPECT_EQ(changedLines, 1) << "only the moved object's line";
    }
}

// Every step undone gives back the report as opened (and no unsaved mark);
// every step redone gives back the same report again.
TEST(DesignDocument, UndoOfEveryStepGivesBackTheReportAndRedoTheSame) {
    DesignDocument document;
    document.newReport(PageSetup{});
    const ReportDefinition empty = document.report();
    QSignalSpy marks(&document, &DesignDocument::modifiedChanged);

    ReportObject text;
    text.kind = ReportObject::Kind::Text;
    text.content = QStringLiteral("Naslov");
    text.width = 40;
    text.height = 5;
    const ObjectId title = document.addObject(0, text);
    ReportObject field = text;
    field.kind = ReportObject::Kind::Field;
    field.content = QStringLiteral("{POG.IDPOG}");
    const ObjectId id = document.addObject(1, field);
    document.moveObjects({title, id}, 10, 2);
    document.setGeometry(id, QRectF(5, 1, 30, 4));
    document.setSectionHeight(1, 8);
    document.removeObjects({title});
    const ReportDefinition built = document.report();
    EXPECT_EQ(document.undoStack().count(), 6);
    EXPECT_EQ(built.sections[1].objects[0].x, 5);
    EXPECT_TRUE(built.sections[0].objects.isEmpty());
    EXPECT_EQ(marks.size(), 1);

    while (document.undoStack().canUndo())
        document.undoStack().undo();
    EXPECT_EQ(document.report(), empty);
    EXPECT_FALSE(document.isModified());
    while (document.undoStack().canRedo())
        document.undoStack().redo();
    EXPECT_EQ(document.report(), built);
    EXPECT_TRUE(document.isModified());
}

// An object keeps its id while bands are added before it, objects before
// it go, it moves to another band and steps are undone; new objects and
// summaries get ids of their own.
TEST(DesignDocument, AnObjectKeepsItsIdThroughEveryChange) {
    DesignDocument document;
    document.newReport(PageSetup{});
    ReportObject field;
    field.kind = ReportObject::Kind::Field;
    field.content = QStringLiteral("{POG.IDPOG}");
    field.width = 20;
    field.height = 5;
    const ObjectId first = document.addObject(1, field), second = document.addObject(1, field);
    ASSERT_GT(first, 0);
    ASSERT_NE(first, second);
    document.addGroup(QStringLiteral("{POG.SFORG}"));  // its header stands before the details
    EXPECT_EQ(document.place(second), (ObjectPlace{2, 1}));
    const ObjectId sum = document.addSummary(QStringLiteral("Sum"), QStringLiteral("{POG.IDPOG}"), 1);
    EXPECT_EQ(document.object(sum).content, QStringLiteral("Sum({POG.IDPOG})"));
    EXPECT_FALSE(QList<ObjectId>({first, second, document.report().sections[1].objects[0].id}).contains(sum));
    document.removeObjects({first});
    EXPECT_EQ(document.place(second), (ObjectPlace{2, 0}));
    EXPECT_FALSE(document.contains(first));
    document.moveToSection({second}, 0, 1, 1);
    EXPECT_EQ(document.place(second), (ObjectPlace{0, 0}));
    EXPECT_EQ(document.object(second).x, 1);
    document.setGeometry(second, QRectF(3, 1, 30, 4));
    EXPECT_EQ(document.object(second).width, 30);
    while (document.undoStack().index() > 2)  // back to the two fields
        document.undoStack().undo();
    EXPECT_EQ(document.place(first), (ObjectPlace{1, 0}));
    EXPECT_EQ(document.place(second), (ObjectPlace{1, 1}));
    EXPECT_EQ(document.object(second).width, 20);
}

// The arrow keys moving one selection make one step; another selection or
// another kind of change starts a new one. A change that changes nothing is
// no step.
TEST(DesignDocument, MovesOfOneSelectionByKeysAreOneStep) {
    DesignDocument document;
    document.newReport(PageSetup{});
    ReportObject box;
    box.kind = ReportObject::Kind::Box;
    box.width = box.height = 10;
    const ObjectId a = document.addObject(1, box), b = document.addObject(1, box);
    const int steps = document.undoStack().count();
    for (int i = 0; i < 5; ++i)
        document.moveObjects({a}, 0.5, 0, true);
    document.moveObjects({a, b}, 0, 1, true);
    document.moveObjects({a, b}, 0, 1, true);
    EXPECT_EQ(document.undoStack().count(), steps + 2);
    EXPECT_EQ(document.object(a).x, 2.5);
    EXPECT_EQ(document.object(b).y, 2);
    document.moveObjects({b}, -5, -5);  // nothing moves past the section's corner
    document.moveObjects({b}, -5, -5);
    EXPECT_EQ(document.undoStack().count(), steps + 3);
    EXPECT_EQ(document.object(b).x, 0);
    document.undoStack().undo();
    document.undoStack().undo();
    EXPECT_EQ(document.object(a).x, 2.5);
    EXPECT_EQ(document.object(a).y, 0);
}

// A report the engine would not read back as it is never reaches the disk:
// the file keeps what it had and the document stays unsaved.
TEST(DesignDocument, AReportTheEngineCannotReadBackIsNeverSaved) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Porocilo.rpt"));
    DesignDocument document;
    document.newReport(PageSetup{});
    document.saveAs(path);
    const QByteArray saved = contents(path);
    ReportObject text;
    text.content = QStringLiteral("Zvonec \x07 v besedilu");
    document.addObject(1, text);
    try {
        document.save();
        FAIL() << "saved";
    } catch (const EKymError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Poročila %1 ni mogoče shraniti: ").arg(path)))
            << e.message().toStdString();
    }
    EXPECT_EQ(contents(path), saved);
    EXPECT_TRUE(document.isModified());
    try {
        document.saveAs(dir.filePath(QStringLiteral("Drugo.rpt")));
        FAIL() << "saved";
    } catch (const EKymError&) {}
    EXPECT_EQ(document.path(), path) << "a failed \"Shrani kot\" keeps the report's file";
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Drugo.rpt"))));
}

}  // namespace
