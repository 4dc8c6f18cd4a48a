/*
 * Exercises DesignDocument from the outside: reports are opened or created, changed through its
 * editing calls, undone, redone and saved, and the result is compared with an independent reading.
 * Objects are addressed by ObjectId, while ObjectPlace gives the section and index where an id
 * stands at that moment. Saved files are read back with ReadReportFile, and as raw bytes where the
 * exact text matters. The formula test also lays the report out before and after a rename, so that
 * a change in printed values shows up. Tests that write do so in a temporary directory, which
 * leaves the demo reports untouched.
 */
#include "designer/DesignDocument.h"
#include "reportengine/MemoryRows.h"
#include "reportengine/ReportCheck.h"
#include "reportengine/ReportFile.h"
#include "reportengine/ReportLayout.h"

#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Raw bytes rather than a parsed report, so that comparisons also see formatting and line
// structure. A file that cannot be opened gives an empty array.
QByteArray contents(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The folder comes from the source directory compiled in as a macro, so the working directory does
// not matter. Sorting by name keeps the order the same between runs; a missing folder gives an
// empty list.
QStringList demoReports() {
    QStringList paths;
    const QDir folder(QStringLiteral(CRPRINT_SOURCE_DIR "/demo/Report"));
    for (const QString& name : folder.entryList({QStringLiteral("*.rpt")}, QDir::Files, QDir::Name))
        paths << folder.filePath(name);
    return paths;
}

// The first object of the report, wherever it stands.
ObjectPlace firstObject(const ReportDefinition& report) {
    // Sections without objects are passed over, so the index is 0 whenever a place is found. With
    // no object at all the default ObjectPlace comes back, and the caller must check for a
    // negative section before indexing with it.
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
    // Without this lower bound an empty or missing folder would let the loop run zero times and
    // the test pass having checked nothing.
    ASSERT_GE(reports.size(), 5);
    QTemporaryDir dir;
    for (const QString& original : reports) {
        SCOPED_TRACE(original.toStdString());
        // Editing happens on a copy because the original is read again below as the yardstick.
        const QString copy = dir.filePath(QFileInfo(original).fileName());
        QFile::copy(original, copy);
        DesignDocument document;
        document.open(copy);
        EXPECT_FALSE(document.isModified());
        // Saving without any change must already be lossless; otherwise a difference found after
        // the move could not be blamed on the move.
        document.save();
        EXPECT_EQ(ReadReportFile(copy), ReadReportFile(original)) << "saved untouched";

        // The place is kept as well as the id: moveObjects takes ids, while the expected report
        // further down is read afresh and is indexed by the same section and index.
        const ObjectPlace moved = firstObject(document.report());
        ASSERT_GE(moved.section, 0);
        document.moveObjects({document.report().sections[moved.section].objects[moved.index].id}, 1.5, 0.5);
        EXPECT_TRUE(document.isModified());
        document.save();
        EXPECT_FALSE(document.isModified());

        ReportDefinition expected = ReadReportFile(original);
        // The offsets are added to what the original holds, so the check covers relative movement
        // and not a fixed target position.
        expected.sections[moved.section].objects[moved.index].x += 1.5;
        expected.sections[moved.section].objects[moved.index].y += 0.5;
        EXPECT_EQ(ReadReportFile(copy), expected);
        // The line counts must match before the lines are compared pairwise, since the loop
        // indexes both lists with the same i. An added or dropped line therefore stops the test
        // here.
        const QList<QByteArray> before = contents(original).split('\n'), after = contents(copy).split('\n');
        ASSERT_EQ(before.size(), after.size());
        int changedLines = 0;
        // Each comparison adds 0 or 1. Equal parsed reports would not reveal a reformatted file;
        // this count does, as any other rewritten line would raise it above 1.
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
    // Created after newReport, so signals sent while the empty report is set up are not counted.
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
    // Moves by an offset and leaves out the merge argument, so it stands as a step of its own.
    document.moveObjects({title, id}, 10, 2);
    // Sets an absolute rectangle: x is expected to be 5 afterwards, whatever the move by 10 before
    // it produced.
    document.setGeometry(id, QRectF(5, 1, 30, 4));
    document.setSectionHeight(1, 8);
    document.removeObjects({title});
    const ReportDefinition built = document.report();
    // Six calls, six steps: two additions, a move, a geometry change, a section height and a
    // removal.
    EXPECT_EQ(document.undoStack().count(), 6);
    EXPECT_EQ(built.sections[1].objects[0].x, 5);
    EXPECT_TRUE(built.sections[0].objects.isEmpty());
    // The signal reports a change of state, not each edit: the first addition turns the document
    // modified and the five later steps leave it so.
    EXPECT_EQ(marks.size(), 1);

    // Going all the way down must reach the state in which the document counts as unmodified, and
    // going all the way up must leave it again.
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
    // Ids must be positive and distinct even for two objects added from the same ReportObject.
    ASSERT_GT(first, 0);
    ASSERT_NE(first, second);
    // The new header takes index 1 and pushes the details from 1 to 2. The second field keeps its
    // index 1 inside the band, so its place becomes {2, 1} with the id unchanged.
    document.addGroup(QStringLiteral("{POG.SFORG}"));  // its header stands before the details
    EXPECT_EQ(document.place(second), (ObjectPlace{2, 1}));
    const ObjectId sum = document.addSummary(QStringLiteral("Sum"), QStringLiteral("{POG.IDPOG}"), 1);
    EXPECT_EQ(document.object(sum).content, QStringLiteral("Sum({POG.IDPOG})"));
    // Section 1 is now the group header. It must already hold an object, and the summary's id must
    // differ from that object's as well as from both fields'.
    EXPECT_FALSE(QList<ObjectId>({first, second, document.report().sections[1].objects[0].id}).contains(sum));
    // Removing the field at index 0 moves the other one down from index 1 to 0, while its id must
    // still find it.
    document.removeObjects({first});
    EXPECT_EQ(document.place(second), (ObjectPlace{2, 0}));
    EXPECT_FALSE(document.contains(first));
    document.moveToSection({second}, 0, 1, 1);
    EXPECT_EQ(document.place(second), (ObjectPlace{0, 0}));
    EXPECT_EQ(document.object(second).x, 1);
    document.setGeometry(second, QRectF(3, 1, 30, 4));
    EXPECT_EQ(document.object(second).width, 30);
    // The first two steps are the additions. Undoing the rest must bring the removed field back
    // under its old id and return the second field to its band, index and width of 20.
    while (document.undoStack().index() > 2)  // back to the two fields
        document.undoStack().undo();
    EXPECT_EQ(document.place(first), (ObjectPlace{1, 0}));
    EXPECT_EQ(document.place(second), (ObjectPlace{1, 1}));
    EXPECT_EQ(document.object(second).width, 20);
}

// A report naming its formula F everywhere a formula can stand: in another
// formula, the selection, a group, a band's and an object's hiding, a field,
// a formula field, a summary, and in a subreport's formula, selection, link,
// hiding, field and formula field. A text that only looks like {@F} and a
// subreport with its own F are no uses of it.
const char* kEveryPlace = R"xml(<report version="1" title="Povsod">
  <tables><table name="T"><field name="A" kind="number"/></table></tables>
  <selection>{@F} &gt;= 0</selection>
  <parameters><parameter name="KOEF" kind="number" default="3"/></parameters>
  <formulas>
    <formula name="F">{?KOEF} * 2</formula>
    <formula name="DRUGA">{@F} + 1</formula>
    <formula name="OPOMBA">'{@F} ostane'</formula>
  </formulas>
  <groups><group expression="{@F}"/></groups>
  <sections>
    <section kind="details" height="20" suppressIf="{@F} &lt; 0">
      <field x="0" y="0" width="20" height="5" source="{@F} * {T.A}" format="0"/>
      <formula x="30" y="0" width="20" height="5" name="F"/>
      <text x="60" y="0" width="20" height="5" suppressIf="{@F} = 999" colorFormula="if {@F} &gt; 100 then '#ff0000'">vidno</text>
      <subreport x="0" y="6" width="100" height="5" name="Naročila"/>
      <subreport x="0" y="12" width="100" height="5" name="Lastna"/>
    </section>
    <section kind="reportFooter" height="5"><field x="0" y="0" width="20" height="5" source="Sum({@F})" format="0"/></section>
  </sections>
  <subreports>
    <subreport name="Naročila">
      <tables><table name="S"><field name="K" kind="number"/><field name="V" kind="number"/></table></tables>
      <selection>{S.V} &gt; {@F} - 100</selection>
      <linkFields><linkField main="{T.A} + {@F} * 0" sub="S.K"/></linkFields>
      <formulas><formula name="SUBF">{@F} + {S.V}</formula></formulas>
      <sections>
        <section kind="details" height="5" suppressIf="{@F} &lt; 0">
          <field x="0" y="0" width="20" height="5" source="{S.V} + {@F}" format="0"/>
          <formula x="30" y="0" width="20" height="5" name="F" suppressIf="{@F} = 999" boldIf="{@F} &gt; 100"/>
        </section>
      </sections>
    </subreport>
    <subreport name="Lastna">
      <tables><table name="S"><field name="V" kind="number"/></table></tables>
      <formulas><formula name="F">100</formula></formulas>
      <sections><section kind="details" height="5"><field x="0" y="0" width="20" height="5" source="{@F} + 1" format="0"/></section></sections>
    </subreport>
  </subreports>
</report>)xml";

// The report laid out over two rows of T and one of S in each subreport.
PageModel layOutEveryPlace(const ReportDefinition& report) {
    // With KOEF at 3 the main report's F, {?KOEF} * 2, is 6 throughout. The hiding conditions,
    // which test for values below 0 or equal to 999, therefore hide nothing.
    const QHash<QString, FormulaValue> parameters{{QStringLiteral("KOEF"), FormulaValue(3.0)}};
    MemoryRows rows(report.formulas, parameters);
    rows.columns = {QStringLiteral("T.A")};
    rows.rows = {{FormulaValue(1.0)}, {FormulaValue(2.0)}};
    LayoutContext context;
    // The link values passed in are ignored, so each subreport gets the same single row for every
    // row of T. The lambda holds references to locals and to the report, which is sound because it
    // is used while LayOutReport runs below.
    context.subreportRows = [&](const SubreportDefinition& sub, const QList<QPair<QString, FormulaValue>>&) {
        // The subreport's formulas go ahead of the main report's, so both sets are available to
        // it. "Lastna" has its own F of 100 and must print 100 + 1 = 101; the main F would give 7.
        auto subRows = std::make_unique<MemoryRows>(sub.formulas + report.formulas, parameters);
        subRows->columns = {QStringLiteral("S.K"), QStringLiteral("S.V")};
        subRows->rows = {{FormulaValue(1.0), FormulaValue(10.0)}};
        return std::unique_ptr<ReportRows>(std::move(subRows));
    };
    return LayOutReport(report, rows, context);
}

// Checks the list of uses first, then refused renames, then a successful one, which is verified by
// layout, by a fresh opening of the file and by its raw text.
TEST(DesignDocument, AFormulaIsFoundAndRenamedEverywhereItStands) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Povsod.rpt"));
    {
        // The inner scope closes the file, and so flushes it, before CheckReportFile reads the
        // same path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kEveryPlace);
    }
    // The sample must be accepted before the rename, so that a complaint after it can be put down
    // to the rename.
    ASSERT_TRUE(CheckReportFile(path).isEmpty()) << CheckReportFile(path).value(0).text(path).toStdString();
    DesignDocument document;
    document.open(path);
    const QString sub = QStringLiteral("podporočilo Naročila: ");
    // Order and repeats both matter, as the lists are compared whole. The field and the formula
    // field of a band share one description, hence the pairs of equal entries. OPOMBA, which has
    // {@F} inside a quoted text, and "Lastna" are absent.
    const QStringList everywhere{QStringLiteral("formula DRUGA"),
                                 QStringLiteral("izbirna formula"),
                                 QStringLiteral("skupina {@F}"),
                                 QStringLiteral("pogoj skrivanja razdelka Podrobnosti"),
                                 QStringLiteral("polje v razdelku Podrobnosti"),
                                 QStringLiteral("polje v razdelku Podrobnosti"),
                                 QStringLiteral("pogoj skrivanja polja v razdelku Podrobnosti"),
                                 QStringLiteral("barva polja v razdelku Podrobnosti"),
                                 QStringLiteral("polje v razdelku Noga poročila"),
                                 sub + QStringLiteral("formula SUBF"),
                                 sub + QStringLiteral("izbirna formula"),
                                 QStringLiteral("povezava podporočila Naročila"),
                                 sub + QStringLiteral("pogoj skrivanja razdelka Podrobnosti"),
                                 sub + QStringLiteral("polje v razdelku Podrobnosti"),
                                 sub + QStringLiteral("polje v razdelku Podrobnosti"),
                                 sub + QStringLiteral("pogoj skrivanja polja v razdelku Podrobnosti"),
                                 sub + QStringLiteral("krepkost polja v razdelku Podrobnosti")};
    // Asked in lower case although the formula is named F: the lookup must ignore case.
    EXPECT_EQ(document.formulaUses(QStringLiteral("f")), everywhere);
    const QStringList before = layOutEveryPlace(document.report()).dump().split(u'\n');
    // F is 3 * 2 = 6, the second row of T gives 6 * 2 = 12, S.V + F is 10 + 6 = 16. The quotes are
    // part of the search, so "6" is not satisfied by the end of "16".
    for (const char* shown : {"\"6\"", "\"12\"", "\"16\"", "\"101\""})  // F, F * A, V + F, the own F + 1
        EXPECT_TRUE(before.join(u'\n').contains(QLatin1StringView(shown))) << shown;

    // Not to a name another formula has where F is used
    for (const char* taken : {"DRUGA", "SUBF"}) {
        // DRUGA is a formula of the main report, SUBF one of the subreport "Naročila", where the
        // main F is used too. A reference renamed to SUBF there would collide with the subreport's
        // own formula.
        try {
            document.renameFormula(QStringLiteral("F"), QString::fromLatin1(taken));
            ADD_FAILURE() << "renamed to " << taken;
        } catch (const EKymError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(taken))) << e.message().toStdString();
        }
    }
    // A refused rename must leave no partial change behind.
    EXPECT_FALSE(document.isModified());
    document.renameFormula(QStringLiteral("F"), QStringLiteral("KRAT"));
    document.save();
    EXPECT_TRUE(CheckReportFile(path).isEmpty()) << CheckReportFile(path).value(0).text(path).toStdString();
    const ReportDefinition renamed = ReadReportFile(path);
    EXPECT_EQ(layOutEveryPlace(renamed).dump().split(u'\n'), before) << "prints as before";
    // Opened again so that the uses are searched in what was written, not in what was still in
    // memory.
    document.open(path);
    QStringList renamedEverywhere = everywhere;
    // The group's description quotes its expression, so it is the one entry whose text changes
    // with the name.
    renamedEverywhere[2] = QStringLiteral("skupina {@KRAT}");
    EXPECT_EQ(document.formulaUses(QStringLiteral("KRAT")), renamedEverywhere);
    EXPECT_TRUE(document.formulaUses(QStringLiteral("F")).isEmpty());
    const QByteArray saved = contents(path);
    EXPECT_EQ(saved.count("{@F}"), 2) << "the text and the subreport's own F: " << saved.toStdString();
    EXPECT_EQ(renamed.subreports[1].formulas[0].name, QStringLiteral("F"));
    // A formula field holds the bare name without braces, so counting {@F} in the file would not
    // notice one left behind.
    EXPECT_EQ(renamed.subreports[0].sections[0].objects[1].content, QStringLiteral("KRAT"));
    EXPECT_EQ(renamed.formulas[0].name, QStringLiteral("KRAT"));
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
    // Counted after the two additions, so the expectations below concern the moves alone.
    const int steps = document.undoStack().count();
    // The last argument allows merging with the previous move. Five moves of 0.5 become one step
    // of 2.5; the two moves of both boxes become a second step, since the selection differs.
    for (int i = 0; i < 5; ++i)
        document.moveObjects({a}, 0.5, 0, true);
    document.moveObjects({a, b}, 0, 1, true);
    document.moveObjects({a, b}, 0, 1, true);
    EXPECT_EQ(document.undoStack().count(), steps + 2);
    EXPECT_EQ(document.object(a).x, 2.5);
    EXPECT_EQ(document.object(b).y, 2);
    // The first call is clamped at 0 and adds a third step; the repeat finds the box already in
    // the corner and adds none.
    document.moveObjects({b}, -5, -5);  // nothing moves past the section's corner
    document.moveObjects({b}, -5, -5);
    EXPECT_EQ(document.undoStack().count(), steps + 3);
    EXPECT_EQ(document.object(b).x, 0);
    // The first undo takes back the move to the corner, the second both merged moves of the pair
    // at once. That leaves a with its sideways 2.5 and a y of 0.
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
    // Gives the document a path and the file valid contents, which the failed save below must
    // leave as they are.
    document.saveAs(path);
    const QByteArray saved = contents(path);
    ReportObject text;
    // The bell character U+0007 is not permitted in XML 1.0, the format of these files, so the
    // text cannot survive being written and read back.
    text.content = QStringLiteral("Zvonec \x07 v besedilu");
    document.addObject(1, text);
    try {
        document.save();
        FAIL() << "saved";
    } catch (const EKymError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Poročila %1 ni mogoče shraniti: ").arg(path)))
            << e.message().toStdString();
    }
    // Compared byte for byte: an attempt that truncated or partly rewrote the file would show
    // here.
    EXPECT_EQ(contents(path), saved);
    EXPECT_TRUE(document.isModified());
    // A failed save under a new name must neither switch the document to that path nor leave a
    // file there.
    try {
        document.saveAs(dir.filePath(QStringLiteral("Drugo.rpt")));
        FAIL() << "saved";
    } catch (const EKymError&) {}
    EXPECT_EQ(document.path(), path) << "a failed \"Shrani kot\" keeps the report's file";
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Drugo.rpt"))));
}

}  // namespace
