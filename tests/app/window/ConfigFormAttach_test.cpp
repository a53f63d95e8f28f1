// The window's attachment list: files added through the dialog or dropped on the list, removed,
// marked when they cannot be attached, loaded from and saved to ATTACH= lines, and sent; a
// definition file dropped anywhere else on the window loads.
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <fstream>
#include <sstream>

#include "support/Codec.h"
#include "tests/app/window/FormFixture.h"
#include "tests/app/window/LoopbackSmtp.h"

namespace {

using apptest::LoopbackSmtp;
using tvl::TAttachmentTableModel;

// Reads the whole file as raw bytes; QFile::encodeName gives the local 8-bit form of the path that
// the standard streams need, so Japanese names open.
std::string ReadBytes(const QString& path) {
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes the bytes unchanged, replacing any earlier file; saved definitions are compared with
// these byte for byte.
void WriteBytes(const QString& path, const std::string& bytes) {
    std::ofstream(QFile::encodeName(path).toStdString(), std::ios::binary) << bytes;
}

// A drag from a file manager carrying `urls`: entered at the middle of `target` and, when
// taken there or by a control around it, dropped. True when the drop was taken.
struct DragResult {
    // Whether the enter event was accepted; when it was not, no drop event is sent.
    bool Entered = false;
    // Whether the drop event was accepted; stays false when the enter was refused.
    bool Dropped = false;
    Qt::DropAction Action = Qt::IgnoreAction;  // what the window told the source it did
};

// Both events go to target through QApplication::sendEvent at its centre, so no real pointer drag
// or platform drag session takes part.
DragResult Drag(QWidget* target, const QList<QUrl>& urls,
                Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction,
                Qt::DropAction proposed = Qt::CopyAction) {
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at = target->rect().center();
    DragResult result;
    QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    // The proposed action is what the source suggests, for example a move when Shift is held; the
    // window's reply is read back from the drop event afterwards.
    enter.setDropAction(proposed);
    QApplication::sendEvent(target, &enter);
    result.Entered = enter.isAccepted();
    // A refused enter ends the drag with a leave event and no drop; Dropped and Action keep their
    // defaults.
    if (!result.Entered) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(target, &leave);
        return result;
    }
    QDropEvent drop(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(proposed);
    QApplication::sendEvent(target, &drop);
    result.Dropped = drop.isAccepted();
    result.Action = drop.dropAction();
    QApplication::processEvents();  // a dropped definition loads once the drop is over
    return result;
}

// Turns local paths into file URLs, the form in which a file manager puts files into a drag's MIME
// data.
QList<QUrl> FileUrls(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    return urls;
}

// Adds a per-test temporary folder and shortcuts to the attachment group's model and grid on top
// of the form and prompts that apptest::FormTest provides.
class AttachTest : public apptest::FormTest {
protected:
    // Deleted with its files when the test ends, so each test starts in an empty folder.
    QTemporaryDir dir;

    QString Path(const QString& name) const { return dir.filePath(name); }
    // Returns the full path, so expected tooltips and model paths can be compared with it
    // directly.
    QString MakeFile(const QString& name, const std::string& bytes) const {
        WriteBytes(Path(name), bytes);
        return Path(name);
    }
    // The model behind the attachment grid; its rows follow the order in which files were added or
    // loaded.
    TAttachmentTableModel& List() const { return *form->gbxAttach->memAttach; }
    QTableView* Grid() const { return form->gbxAttach->grdAttach; }
    // Reads the text the model gives for a role: the display role by default, ToolTipRole for the
    // hover text.
    QString Cell(int row, int column, int role = Qt::DisplayRole) const {
        return List().data(List().index(row, column), role).toString();
    }
    // The file-name column of every row, in model order.
    QStringList Names() const {
        QStringList names;
        for (int row = 0; row < List().Count(); ++row) names << Cell(row, TAttachmentTableModel::colFileName);
        return names;
    }
    // Replaces any earlier selection with whole rows, set through the selection model, which is
    // what the delete button acts on.
    void SelectRows(std::initializer_list<int> rows) const {
        Grid()->clearSelection();
        for (int row : rows)
            Grid()->selectionModel()->select(List().index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The queued false answers the question, asked after a save, whether to send now, so Save only
    // writes the file.
    void Save(const QString& path) {
        prompts.SaveFileName = path;
        prompts.Answers = {false};
        QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    }
    // Queues no answer; any box that a failed load shows is recorded in prompts.Boxes.
    void Load(const QString& path) {
        prompts.OpenFileName = path;
        QTest::mouseClick(form->btnLoadFromFile, Qt::LeftButton);
    }
};

// Sizes --------------------------------------------------------------------------------------

TEST(AttachmentSizeText, ShowsBytesThenOneDecimalOfTheLargestUnitBelowTheSize) {
    // Units step by 1024 and the text keeps one decimal. 1258291 / 1048576 is 1.19999, shown as
    // 1.2 MiB. 2048 << 40 stays in TiB because no larger unit exists.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},
        {1048575, "1.0 MiB"},  // 1023.999 KiB would round to 1024.0 KiB
        {1258291, "1.2 MiB"},
        {5LL << 30, "5.0 GiB"},
        {3LL << 40, "3.0 TiB"},
        {2048LL << 40, "2048.0 TiB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(tvl::AttachmentSizeText(bytes), QString::fromLatin1(text)) << bytes;
}

// Adding and removing ---------------------------------------------------------------------

TEST_F(AttachTest, TheDialogAddsEveryChosenFileAndDeleteRemovesTheSelectedRows) {
    // Delete starts disabled because the list is empty.
    EXPECT_TRUE(form->gbxAttach->acnAttachAdd->isEnabled());
    EXPECT_FALSE(form->gbxAttach->acnAttachDelete->isEnabled());
    EXPECT_EQ(form->gbxAttach->btnAttachAdd->text(), QStringLiteral("追加する(&F)"));
    EXPECT_EQ(form->gbxAttach->btnAttachDelete->text(), QStringLiteral("削除する(&V)"));
    // Four files: 10 bytes, 1536 bytes shown as 1.5 KiB with the exact count in the tooltip, and
    // two one-byte files.
    prompts.AttachFileNames = {MakeFile("a.txt", "0123456789"), MakeFile("資料.bin", std::string(1536, 'x')),
                               MakeFile("c.txt", "c"), MakeFile("d.txt", "d")};
    QTest::mouseClick(form->gbxAttach->btnAttachAdd, Qt::LeftButton);
    EXPECT_EQ(Names(), (QStringList{"a.txt", "資料.bin", "c.txt", "d.txt"}));
    EXPECT_EQ(Cell(0, TAttachmentTableModel::colSize), QStringLiteral("10 B"));
    EXPECT_EQ(Cell(1, TAttachmentTableModel::colSize), QStringLiteral("1.5 KiB"));
    EXPECT_EQ(Cell(1, TAttachmentTableModel::colFileName, Qt::ToolTipRole),
              Path("資料.bin") + QStringLiteral("\n1,536 バイト"));
    EXPECT_EQ(Grid()->selectionModel()->selectedRows().size(), 4);  // the added rows
    EXPECT_TRUE(form->gbxAttach->acnAttachDelete->isEnabled());

    // A cancelled dialog adds nothing.
    prompts.AttachFileNames.clear();
    QTest::mouseClick(form->gbxAttach->btnAttachAdd, Qt::LeftButton);
    EXPECT_EQ(List().Count(), 4);

    // A file chosen again is not listed twice; its row is selected.
    prompts.AttachFileNames = {Path("c.txt")};
    QTest::mouseClick(form->gbxAttach->btnAttachAdd, Qt::LeftButton);
    EXPECT_EQ(Names(), (QStringList{"a.txt", "資料.bin", "c.txt", "d.txt"}));
    EXPECT_EQ(Grid()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(Grid()->currentIndex().row(), 2);
    // Only e.txt is new; a.txt is already listed and is not added again.
    prompts.AttachFileNames = {MakeFile("e.txt", "e"), Path("a.txt")};
    QTest::mouseClick(form->gbxAttach->btnAttachAdd, Qt::LeftButton);
    EXPECT_EQ(Names(), (QStringList{"a.txt", "資料.bin", "c.txt", "d.txt", "e.txt"}));
    // Removed through the model directly, so no question is asked and prompts.Texts below holds
    // only the two delete questions.
    form->gbxAttach->memAttach->Remove(4);

    // The same question as the address lists; No keeps the rows.
    SelectRows({1, 3});
    // Rows 1 and 3 are 資料.bin and d.txt; answering No leaves all four rows.
    prompts.Answers = {false};
    QTest::mouseClick(form->gbxAttach->btnAttachDelete, Qt::LeftButton);
    EXPECT_EQ(List().Count(), 4);
    prompts.Answers = {true};
    QTest::mouseClick(form->gbxAttach->btnAttachDelete, Qt::LeftButton);
    EXPECT_EQ(Names(), (QStringList{"a.txt", "c.txt"}));
    EXPECT_EQ(prompts.Texts(), QStringList(2, QStringLiteral("選択している行を削除します。\r\nよろしいですか？")));
    EXPECT_EQ(CurrentRow(Grid()), 1);  // the row after the first removed one

    // With no row selected, the current row goes.
    Grid()->clearSelection();
    prompts.Answers = {true};
    // With the selection cleared, the current row, c.txt at row 1, is the one deleted.
    QTest::mouseClick(form->gbxAttach->btnAttachDelete, Qt::LeftButton);
    EXPECT_EQ(Names(), QStringList{"a.txt"});
    prompts.Answers = {true};
    // The last delete takes the one remaining row, leaving the list empty and delete disabled
    // again.
    QTest::mouseClick(form->gbxAttach->btnAttachDelete, Qt::LeftButton);
    EXPECT_EQ(List().Count(), 0);
    EXPECT_FALSE(form->gbxAttach->acnAttachDelete->isEnabled());
}

// The form's clear button also empties the attachment list and disables delete.
TEST_F(AttachTest, ClearEmptiesTheList) {
    form->gbxAttach->AddFiles({MakeFile("a.txt", "a")});
    QTest::mouseClick(form->btnClear, Qt::LeftButton);
    EXPECT_EQ(List().Count(), 0);
    EXPECT_FALSE(form->gbxAttach->acnAttachDelete->isEnabled());
}

// A file that cannot be attached -------------------------------------------------------------

struct Unattachable {
    const char* name;
    // Creates what makes path unattachable; for a missing file it creates nothing.
    void (*make)(const QString& path);
    // The text the size column shows instead of a size.
    const char* sizeText;
    friend void PrintTo(const Unattachable& row, std::ostream* os) { *os << row.name; }
};

class MarkedRow : public AttachTest, public testing::WithParamInterface<Unattachable> {};

// Row 0 is readable and row 1 is the bad path, so the checks also show that marking is per row.
TEST_P(MarkedRow, SaysWhyInTheSizeColumnInRedWithAWarningIcon) {
    const QString readable = MakeFile("ok.txt", "ok");
    const QString path = Path("bad");
    GetParam().make(path);
    form->gbxAttach->AddFiles({readable, path});
    const QString why = QString::fromUtf8(GetParam().sizeText);
    EXPECT_EQ(Cell(1, TAttachmentTableModel::colFileName), QStringLiteral("bad"));
    EXPECT_EQ(Cell(1, TAttachmentTableModel::colSize), why);
    // The size column's tooltip is the full path, a newline and the same reason.
    EXPECT_EQ(Cell(1, TAttachmentTableModel::colSize, Qt::ToolTipRole), path + u'\n' + why);
    // Both columns turn red, and column 0 gets the warning icon.
    for (int column : {0, 1})
        EXPECT_EQ(List().data(List().index(1, column), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(List().data(List().index(1, 0), Qt::DecorationRole).value<QIcon>().isNull());
    // The readable row beside it is not marked.
    EXPECT_FALSE(List().data(List().index(0, 1), Qt::ForegroundRole).isValid());
    EXPECT_FALSE(List().data(List().index(0, 0), Qt::DecorationRole).isValid());
}

INSTANTIATE_TEST_SUITE_P(
    Files, MarkedRow,
    testing::Values(Unattachable{"Missing", [](const QString&) {}, "見つかりません"},
                    Unattachable{"Folder", [](const QString& path) { QDir().mkdir(path); }, "フォルダです"}),
    [](const auto& info) { return std::string(info.param.name); });

// The marks follow the files each time the window becomes active.
TEST_F(AttachTest, TheRowsLookAgainWhenTheWindowIsActivated) {
    // The path does not exist yet, so the row starts as Missing.
    form->gbxAttach->AddFiles({Path("later.txt")});
    ASSERT_EQ(List().State(0), TAttachmentTableModel::TState::Missing);
    MakeFile("later.txt", "now here");
    // A WindowActivate event sent to the form makes it check the rows again; 8 B is the length of
    // "now here".
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(form.get(), &activate);
    EXPECT_EQ(List().State(0), TAttachmentTableModel::TState::Readable);
    EXPECT_EQ(Cell(0, TAttachmentTableModel::colSize), QStringLiteral("8 B"));
}

// Drops on the list ---------------------------------------------------------------------------

TEST_F(AttachTest, FilesDroppedOnTheListAreAllAddedAsCopies) {
    // One row is already there, so the dropped files must be appended after it and be the only
    // rows selected.
    form->gbxAttach->AddFiles({MakeFile("first.txt", "1")});
    // The file manager proposes a move (Shift held): the window copies, the files stay.
    const DragResult result = Drag(Grid()->viewport(), FileUrls({MakeFile("a.txt", "a"), MakeFile("b.txt", "bb")}),
                                   Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    EXPECT_TRUE(result.Dropped);
    // The window replies Copy although Move was proposed, so the file manager keeps its files.
    EXPECT_EQ(result.Action, Qt::CopyAction);
    EXPECT_EQ(Names(), (QStringList{"first.txt", "a.txt", "b.txt"}));
    EXPECT_EQ(Grid()->selectionModel()->selectedRows().size(), 2);
    // A title without a file name shows the drop loaded no definition.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("簡易メール送信ツール - タルヴェル"));  // nothing loaded
}

// A drag the list must refuse at the enter: its URLs and the actions the source allows.
struct RefusedDrag {
    const char* name;
    QList<QUrl> urls;
    Qt::DropActions actions;
    friend void PrintTo(const RefusedDrag& row, std::ostream* os) { *os << row.name; }
};

class ListRefuses : public AttachTest, public testing::WithParamInterface<RefusedDrag> {};

// Refused at the enter, so no row is added and no message box is shown.
TEST_P(ListRefuses, ADragWithoutLocalFilesToCopy) {
    const DragResult result = Drag(Grid()->viewport(), GetParam().urls, GetParam().actions);
    EXPECT_FALSE(result.Entered);
    EXPECT_EQ(List().Count(), 0);
    EXPECT_TRUE(prompts.Boxes.empty());
}

// One web address among local files refuses the whole drag, and a source that allows only Move is
// refused because the list copies.
INSTANTIATE_TEST_SUITE_P(
    Drags, ListRefuses,
    testing::Values(
        RefusedDrag{"WebAddress", {QUrl("https://example.jp/report.pdf")}, Qt::CopyAction},
        RefusedDrag{"LocalFileBesideAWebAddress",
                    {QUrl::fromLocalFile("/etc/hostname"), QUrl("https://example.jp/report.pdf")},
                    Qt::CopyAction},
        RefusedDrag{"NoUrl", {}, Qt::CopyAction},
        RefusedDrag{"MoveOnly", {QUrl::fromLocalFile("/etc/hostname")}, Qt::MoveAction}),
    [](const auto& info) { return std::string(info.param.name); });

// Drops anywhere else --------------------------------------------------------------------------

const QString Sample = QStringLiteral(TARVELLE_SOURCE_DIR "/examples/sample.def");

// Picks the drop target from the built form, so a row can name widgets that each test creates.
struct Target {
    const char* name;
    // A plain function pointer; TARGET's captureless lambdas convert to it.
    QWidget* (*widget)(tvl::T_ConfigForm&);
    friend void PrintTo(const Target& row, std::ostream* os) { *os << row.name; }
};

class DropElsewhere : public AttachTest, public testing::WithParamInterface<Target> {};

// A single definition dropped on any of these widgets loads it: the title names the file, the
// subject is filled and the TO list gets two addresses, while the attachment list stays empty.
TEST_P(DropElsewhere, OneFileLoadsAsTheDefinition) {
    QWidget* target = GetParam().widget(*form);
    const DragResult result = Drag(target, FileUrls({Sample}));
    EXPECT_TRUE(result.Dropped);
    EXPECT_EQ(result.Action, Qt::CopyAction);
    EXPECT_TRUE(prompts.Boxes.empty()) << prompts.Boxes[0].Text.toStdString();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("sample.def - 簡易メール送信ツール - タルヴェル"));
    EXPECT_EQ(form->edtSubject->text(), QStringLiteral("月次報告：サーバー稼働状況（１２月）"));  // no URL typed in
    EXPECT_EQ(form->memTO->Count(), 2);
    EXPECT_EQ(List().Count(), 0);
}

// Two files are refused at the enter and leave the form untouched.
TEST_P(DropElsewhere, SeveralFilesAreRefused) {
    QWidget* target = GetParam().widget(*form);
    const DragResult result = Drag(target, FileUrls({Sample, Sample}));
    EXPECT_FALSE(result.Entered);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("簡易メール送信ツール - タルヴェル"));
    EXPECT_TRUE(form->edtSubject->text().isEmpty());
    EXPECT_EQ(List().Count(), 0);
}

#define TARGET(name, expr) \
    Target { name, [](tvl::T_ConfigForm& f) -> QWidget* { return expr; } }

// The targets are the window, a label, the viewports of the TO grid and of the body editor, the
// attachment group's frame, the subject editor and a button. The attachment grid is not among
// them, because a drop there adds files.
INSTANTIATE_TEST_SUITE_P(
    Controls, DropElsewhere,
    testing::Values(TARGET("Window", &f), TARGET("Label", f.Label1), TARGET("ToList", f.grdTO->viewport()),
                    TARGET("AttachmentGroupTitle", f.gbxAttach), TARGET("SubjectEditor", f.edtSubject),
                    TARGET("BodyEditor", f.memBodyText->viewport()), TARGET("ExitButton", f.btnExit)),
    [](const auto& info) { return std::string(info.param.name); });

// The drop shows what the load button shows for the same file, and leaves the entries.
TEST_F(AttachTest, ADroppedFileThatDoesNotLoadShowsTheLoadButtonsBox) {
    // Port 70000 lies beyond the highest TCP port, 65535, so loading this definition fails with a
    // box.
    const QString bad = MakeFile("bad.def", "SMTP=mail.example.jp:70000\r\nTO=<x@example.jp>\r\n");
    // The load through the button records the box that the drop must match.
    Load(bad);
    ASSERT_EQ(prompts.Boxes.size(), 1u);
    const tvl::TMessageBox byButton = prompts.Boxes[0];
    prompts.Boxes.clear();
    // The subject is set after the failed load and must survive the failed drop.
    form->edtSubject->setText(QStringLiteral("kept"));
    // The drop is accepted even though the file then fails to load.
    EXPECT_TRUE(Drag(form->Label1, FileUrls({bad})).Dropped);
    ASSERT_EQ(prompts.Boxes.size(), 1u);
    EXPECT_EQ(prompts.Boxes[0].Title, byButton.Title);
    EXPECT_EQ(prompts.Boxes[0].Kind, byButton.Kind);
    EXPECT_EQ(prompts.Boxes[0].Text, byButton.Text);
    EXPECT_EQ(form->edtSubject->text(), QStringLiteral("kept"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("簡易メール送信ツール - タルヴェル"));
}

// Text dragged into an editor is not a file: the editor takes it as before.
TEST_F(AttachTest, TextDraggedIntoAnEditorIsStillTyped) {
    // Only text, no URLs: the window's file handling must leave this drag to the editor.
    QMimeData mime;
    mime.setText(QStringLiteral("dragged"));
    QDragEnterEvent enter(form->edtSubject->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->edtSubject, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(form->edtSubject->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->edtSubject, &drop);
    EXPECT_EQ(form->edtSubject->text(), QStringLiteral("dragged"));
}

// Loading and saving ---------------------------------------------------------------------------

// A definition's ATTACH= lines, relative (one with a Windows-31J name), absolute and missing.
class LoadedLines : public AttachTest {
protected:
    std::string file;
    // Writes the files that the lines name, then a definition with CRLF line ends, and loads it;
    // any box shown fails the setup.
    void SetUp() override {
        AttachTest::SetUp();
        MakeFile("rel.txt", "relative");
        MakeFile("報告.txt", "report");
        const QString absolute = QDir(Path("sub")).filePath("abs.bin");
        QDir().mkpath(Path("sub"));
        WriteBytes(absolute, std::string(2048, '\0'));
        // The 報告 line is converted to Windows-31J bytes; the absolute path is in the local 8-bit
        // encoding that QFile::encodeName gives.
        file = "SMTP=127.0.0.1:25\r\nTO=<a@example.jp>\r\nCC=\r\nFROM=\"\"<b@example.jp>\r\nSUBJECT=s\r\n"
               "ATTACH=rel.txt\r\n" + klv::Windows31JFromUtf8("ATTACH=報告.txt\r\n") +
               "ATTACH=" + QFile::encodeName(absolute).toStdString() + "\r\nATTACH=missing.pdf\r\n"
               "BODYTEXT=\r\nb\r\n";
        WriteBytes(Path("in.def"), file);
        Load(Path("in.def"));
        ASSERT_TRUE(prompts.Boxes.empty()) << prompts.Boxes[0].Text.toStdString();
    }
};

TEST_F(LoadedLines, ShowWithTheMissingFileMarked) {
    EXPECT_EQ(Names(), (QStringList{"rel.txt", "報告.txt", "abs.bin", "missing.pdf"}));
    EXPECT_EQ(Cell(0, TAttachmentTableModel::colSize), QStringLiteral("8 B"));
    EXPECT_EQ(Cell(1, TAttachmentTableModel::colSize), QStringLiteral("6 B"));
    EXPECT_EQ(Cell(2, TAttachmentTableModel::colSize), QStringLiteral("2.0 KiB"));
    EXPECT_EQ(Cell(3, TAttachmentTableModel::colSize), QStringLiteral("見つかりません"));
    // A relative line is taken from the definition's folder.
    EXPECT_EQ(Cell(3, TAttachmentTableModel::colSize, Qt::ToolTipRole),
              Path("missing.pdf") + QStringLiteral("\n見つかりません"));
}

// Saving an unchanged load writes the same bytes; deleting row 3 then removes exactly its line and
// moves nothing else.
TEST_F(LoadedLines, SaveBackByteForByteAndWithoutARemovedRow) {
    Save(Path("out.def"));
    EXPECT_EQ(ReadBytes(Path("out.def")), file);

    SelectRows({3});
    prompts.Answers = {true};
    QTest::mouseClick(form->gbxAttach->btnAttachDelete, Qt::LeftButton);
    Save(Path("out.def"));
    std::string without = file;
    without.erase(without.find("ATTACH=missing.pdf\r\n"), std::string("ATTACH=missing.pdf\r\n").size());
    EXPECT_EQ(ReadBytes(Path("out.def")), without);
}

// The added path is converted to Windows-31J like the rest of the file.
TEST_F(LoadedLines, AnAddedFileFollowsThemAsItsAbsolutePathInTheFilesEncoding) {
    const QString added = MakeFile("資料①.txt", "added");
    form->gbxAttach->AddFiles({added});
    Save(Path("out.def"));
    std::string expected = file;
    // The new line goes just before BODYTEXT=, which is after the four loaded ATTACH= lines.
    expected.insert(expected.find("BODYTEXT="),
                    "ATTACH=" + klv::Windows31JFromUtf8(added.toStdString()) + "\r\n");
    EXPECT_EQ(ReadBytes(Path("out.def")), expected);

    // Read back, the line names the same file.
    Load(Path("out.def"));
    // Reloading the saved file gives five rows, and the last one points at the added file.
    ASSERT_EQ(List().Count(), 5);
    EXPECT_EQ(List().Path(4), added);
    EXPECT_EQ(List().State(4), TAttachmentTableModel::TState::Readable);
}

// A relative line names a file in its definition's folder: saved into another folder it is
// written as the path of the file it names, and in the same folder as it was.
TEST_F(AttachTest, ARelativeLineSavedIntoAnotherFolderNamesTheSameFile) {
    // Two sibling folders: the definition is loaded from a, then saved both into a and into b.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("a")) && QDir(dir.path()).mkdir(QStringLiteral("b")));
    const QString notes = MakeFile(QStringLiteral("a/メモ.txt"), "notes");
    const std::string head = "SMTP=127.0.0.1:25\r\nTO=<a@example.jp>\r\nCC=\r\nFROM=\"\"<b@example.jp>\r\nSUBJECT=s\r\n";
    const std::string file = head + klv::Windows31JFromUtf8("ATTACH=メモ.txt\r\nBODYTEXT=\r\nb\r\n");
    WriteBytes(Path("a/in.def"), file);
    Load(Path("a/in.def"));
    ASSERT_TRUE(prompts.Boxes.empty()) << prompts.Boxes[0].Text.toStdString();
    Save(Path("a/same.def"));
    // Saved into its own folder, the relative line is written unchanged.
    EXPECT_EQ(ReadBytes(Path("a/same.def")), file);

    // Saved into b, the line becomes the absolute path of notes, converted to Windows-31J like the
    // file.
    Save(Path("b/moved.def"));
    const std::string moved = head + klv::Windows31JFromUtf8("ATTACH=" + notes.toStdString() + "\r\nBODYTEXT=\r\nb\r\n");
    EXPECT_EQ(ReadBytes(Path("b/moved.def")), moved);
    Load(Path("b/moved.def"));
    ASSERT_EQ(List().Count(), 1);
    // The absolute line in b resolves to the original file.
    EXPECT_EQ(List().Path(0), notes);
    EXPECT_EQ(List().State(0), TAttachmentTableModel::TState::Readable);
}

// A save that turns a Windows-31J file into UTF-8 turns its ATTACH= lines too, and the next save
// writes them in UTF-8 as well.
TEST_F(AttachTest, ALoadedLineFollowsTheFileIntoUtf8) {
    const std::string head = "SMTP=127.0.0.1:25\r\nTO=<a@example.jp>\r\nCC=\r\nFROM=\"\"<b@example.jp>\r\nSUBJECT=";
    WriteBytes(Path("in.def"), head + klv::Windows31JFromUtf8("漢字\r\nATTACH=ﾅｶ.txt\r\nBODYTEXT=\r\nb\r\n"));
    Load(Path("in.def"));
    ASSERT_TRUE(prompts.Boxes.empty()) << prompts.Boxes[0].Text.toStdString();
    Retype(form->edtSubject, QStringLiteral("s"));  // what is left, ﾅｶ's C5 B6, reads as UTF-8
    Save(Path("out.def"));
    // The saved file starts with a UTF-8 byte order mark, and its ATTACH= line is UTF-8 text, not
    // the Windows-31J bytes that were loaded.
    const std::string utf8 = "\xEF\xBB\xBF" + head + "s\r\nATTACH=ﾅｶ.txt\r\nBODYTEXT=\r\nb\r\n";
    EXPECT_EQ(ReadBytes(Path("out.def")), utf8);
    // A second save from the same state gives the same UTF-8 bytes; the line is not turned back.
    Save(Path("again.def"));
    EXPECT_EQ(ReadBytes(Path("again.def")), utf8);
}

// A Windows-31J file that the user agrees to turn into UTF-8 for a new character: its loaded
// ATTACH= lines go into the UTF-8 file converted, not as their Windows-31J bytes.
TEST_F(AttachTest, ALoadedLineIsConvertedWhenTheUserTakesUtf8) {
    const std::string head = "SMTP=127.0.0.1:25\r\nTO=<a@example.jp>\r\nCC=\r\nFROM=\"\"<b@example.jp>\r\nSUBJECT=";
    WriteBytes(Path("in.def"), head + klv::Windows31JFromUtf8("s\r\nATTACH=表.txt\r\nBODYTEXT=\r\nb\r\n"));
    Load(Path("in.def"));
    ASSERT_TRUE(prompts.Boxes.empty()) << prompts.Boxes[0].Text.toStdString();
    // The chart emoji has no Windows-31J form, so the save first asks whether to write UTF-8.
    Retype(form->edtSubject, QStringLiteral("月報📈"));
    prompts.SaveFileName = Path("out.def");
    prompts.Answers = {true, false};  // UTF-8, then no send
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    // 表 appears in UTF-8; the Windows-31J bytes read from in.def must not.
    EXPECT_EQ(ReadBytes(Path("out.def")), head + "月報📈\r\nATTACH=表.txt\r\nBODYTEXT=\r\nb\r\n");
}

struct UncarriedPath {
    const char* name;
    // A name with a character that a Windows-31J definition cannot carry as it is.
    const char* fileName;
    // The start of the box's text, which names the character and its code point.
    const char* text;
    friend void PrintTo(const UncarriedPath& row, std::ostream* os) { *os << row.name; }
};

class SaveRefusesPath : public AttachTest, public testing::WithParamInterface<UncarriedPath> {};

// A path that a Windows-31J file cannot carry as it is: the save says so and offers UTF-8; No
// writes nothing, Yes writes the path in UTF-8.
TEST_P(SaveRefusesPath, ThatAWindows31JFileCannotCarry) {
    FillSavable();
    const QString file = MakeFile(QString::fromUtf8(GetParam().fileName), "x");
    form->gbxAttach->AddFiles({file});
    form->activateWindow();
    prompts.SaveFileName = Path("out.def");
    // Called directly with no answer queued: the box asks, nothing is written, and focus moves to
    // the attachment grid that holds the path.
    form->acnSaveToFileExecute();
    ASSERT_EQ(prompts.Boxes.size(), 1u);
    EXPECT_EQ(prompts.Boxes[0].Title, QStringLiteral("確認"));
    EXPECT_TRUE(prompts.Boxes[0].Text.startsWith(QString::fromUtf8(GetParam().text) +
                                                 QStringLiteral("\r\nUTF-8 で保存しますか？")))
        << prompts.Boxes[0].Text.toStdString();
    EXPECT_EQ(form->focusWidget(), Grid());
    EXPECT_FALSE(QFile::exists(Path("out.def")));

    // The second attempt answers Yes to UTF-8, which writes the path as UTF-8, and then No to
    // sending.
    prompts.Answers = {true, false};  // UTF-8, then no send
    form->acnSaveToFileExecute();
    EXPECT_NE(ReadBytes(Path("out.def")).find("\r\nATTACH=" + file.toStdString() + "\r\n"), std::string::npos)
        << ReadBytes(Path("out.def"));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SaveRefusesPath,
    testing::Values(UncarriedPath{"NoForm", "表😀.txt", "添付ファイルの文字「😀」(U+1F600) は Windows-31J で表せません。"},
                    // Written as 81 60, which reads back as ～ (U+FF5E): another file.
                    UncarriedPath{"ReadsBackAsAnother", "1月〜3月.txt",
                                  "添付ファイルの文字「〜」(U+301C) は Windows-31J では別の文字に読み戻され、"
                                  "別のファイルを指してしまいます。"}),
    [](const auto& info) { return std::string(info.param.name); });

// Sending ---------------------------------------------------------------------------------------

TEST_F(AttachTest, ASendCarriesTheListedFiles) {
    // The local test server; the form's port is pointed at it so that the send reaches it.
    LoopbackSmtp server;
    FillSavable();
    form->edtSMTPPort->setValue(server.Port());
    // Bytes 00, 01, FE, FF followed by 100 'z's: a binary attachment whose content is checked as
    // base64.
    const std::string binary = std::string("\x00\x01\xFE\xFF", 4) + std::string(100, 'z');
    prompts.AttachFileNames = {MakeFile("notes.txt", "hello attachment\n"), MakeFile("data.bin", binary)};
    QTest::mouseClick(form->gbxAttach->btnAttachAdd, Qt::LeftButton);
    bool listDropTakenDuringSend = true;
    bool definitionDropTakenDuringSend = true;
    // Runs when the server sees MAIL FROM, in the middle of the send, to try both kinds of drop
    // while the send is under way.
    server.OnCommand = [&](const std::string& command) {
        if (!command.starts_with("MAIL FROM")) return;
        listDropTakenDuringSend = Drag(Grid()->viewport(), FileUrls({Path("notes.txt")})).Entered;
        definitionDropTakenDuringSend = Drag(form->Label1, FileUrls({Sample})).Entered;
    };
    prompts.SaveFileName = Path("send.def");
    // Yes to the send question that follows the save.
    prompts.Answers = {true};
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    ASSERT_EQ(prompts.Texts().size(), 2);
    EXPECT_EQ(prompts.Texts()[1], QStringLiteral("送信しました。"));
    for (const char* name : {"notes.txt", "data.bin"})
        EXPECT_NE(server.Data.find("filename=\"" + std::string(name) + "\""), std::string::npos) << server.Data;
    EXPECT_NE(server.Data.find(QByteArray("hello attachment\n").toBase64().toStdString()), std::string::npos);
    // Only the first 76 base64 characters are searched for, because the 104 bytes encode to 140
    // characters and the encoded body may be split into lines.
    EXPECT_NE(server.Data.find(QByteArray::fromStdString(binary).toBase64().toStdString().substr(0, 76)),
              std::string::npos);
    EXPECT_FALSE(listDropTakenDuringSend);
    EXPECT_FALSE(definitionDropTakenDuringSend);
    // The send leaves the form's lists as they were.
    EXPECT_EQ(List().Count(), 2);
    EXPECT_EQ(form->memTO->Count(), 1);
}

// A file gone by the time of the send: the delivery's own error in the failure box.
TEST_F(AttachTest, AFileMissingAtTheSendShowsTheDeliverysError) {
    LoopbackSmtp server;
    FillSavable();
    form->edtSMTPPort->setValue(server.Port());
    const QString gone = MakeFile("gone.txt", "soon gone");
    form->gbxAttach->AddFiles({gone});
    // The file is deleted after it was listed, so the row was added while the file still existed.
    QFile::remove(gone);
    prompts.SaveFileName = Path("send.def");
    prompts.Answers = {true};
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    // Two boxes: the send question and then the error.
    ASSERT_EQ(prompts.Boxes.size(), 2u);
    EXPECT_EQ(prompts.Boxes[1].Kind, tvl::TBoxKind::Error);
    const QString text = prompts.Boxes[1].Text;
    // The text opens with the send failure and the quoted path and ends with the delivery's own
    // wording that the file cannot be opened.
    EXPECT_TRUE(text.startsWith(QStringLiteral("送信に失敗しました。\r\nファイル \"") + gone + u'"')) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" は開けません"))) << text.toStdString();
    EXPECT_TRUE(server.Commands.empty()) << server.Commands;  // found before the connection
    // The save action is enabled again after the failed send.
    EXPECT_TRUE(form->acnSaveToFile->isEnabled());
}

}  // namespace
