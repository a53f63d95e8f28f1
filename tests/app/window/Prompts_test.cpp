/*
 * Tests the real Qt prompts. Message boxes are driven through WhenModal, which answers them from a
 * timer once they are modal. SetUpMessageBox and the file-dialog setup functions are checked on
 * dialogs that are configured but never executed. The open-dialog test waits for the file system
 * model to load a temporary folder, so that the listing it reads is complete.
 */
#include "app/window/Prompts.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "tests/app/window/FakePrompts.h"

namespace {

using tvl::TBoxButtons;

// The texts are sorted so the comparison does not depend on the order in which the style lays out
// the buttons.
QStringList ButtonTexts(const QMessageBox& box) {
    QStringList texts;
    for (QAbstractButton* b : box.buttons()) texts << b->text();
    texts.sort();
    return texts;
}

TEST(MessageBoxes, YesNoBoxesDefaultToYesAndEscapeAnswersNo) {
    tvl::TQtPrompts prompts;
    // WhenModal must be armed before Show, because Show blocks in the box's event loop until the
    // timer callback presses a key.
    apptest::WhenModal<QMessageBox>([](QMessageBox& box) {
        EXPECT_EQ(box.windowTitle(), QStringLiteral("確認"));
        EXPECT_EQ(box.icon(), QMessageBox::Question);
        EXPECT_EQ(ButtonTexts(box), (QStringList{QStringLiteral("いいえ(&N)"), QStringLiteral("はい(&Y)")}));
        EXPECT_EQ(box.defaultButton()->text(), QStringLiteral("はい(&Y)"));
        // Escape on a Yes/No box counts as No, so Show must return false.
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    EXPECT_FALSE(prompts.Show(nullptr, tvl::ConfirmationBox(QStringLiteral("終了します。\r\nよろしいですか？"))));
    // Return presses the default button, which the first box showed to be Yes, so Show returns
    // true.
    apptest::WhenModal<QMessageBox>([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); });
    EXPECT_TRUE(prompts.Show(nullptr, tvl::ConfirmationBox(QStringLiteral("x"))));
}

TEST(MessageBoxes, KindsSetTitleIconAndButtons) {
    struct Case {
        tvl::TMessageBox box;
        QString title;
        QMessageBox::Icon icon;
        QStringList buttons;
    } cases[] = {
        {tvl::ErrorBox("e"), QStringLiteral("エラー"), QMessageBox::Critical, {"OK"}},
        {tvl::InformationBox("i"), QStringLiteral("情報"), QMessageBox::Information, {"OK"}},
        {{tvl::TBoxKind::Error, QStringLiteral("エラー"), "y", TBoxButtons::Yes}, QStringLiteral("エラー"),
         QMessageBox::Critical, {QStringLiteral("はい(&Y)")}},
        {tvl::ApplicationErrorBox("a"), QStringLiteral("タルヴェル"), QMessageBox::Critical, {"OK"}},
    };
    // Each case checks that the text is copied unchanged while kind and buttons choose title, icon
    // and buttons; the third case builds a box by hand with an Error kind and a single Yes button.
    for (const Case& c : cases) {
        QMessageBox box;
        tvl::SetUpMessageBox(box, c.box);
        EXPECT_EQ(box.windowTitle(), c.title);
        EXPECT_EQ(box.icon(), c.icon);
        EXPECT_EQ(ButtonTexts(box), c.buttons);
        EXPECT_EQ(box.text(), c.box.Text);
    }
}

TEST(MessageBoxes, TheApplicationBoxEndsTheMessageWithADotAfterLaterCharacters) {
    // A dot is added only when the last character is one the function puts a dot after: 'ん' and
    // 't' get one, while a final '.' or ',' is left alone and an empty message stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"ファイル \"/x\". No such file は開けません", "ファイル \"/x\". No such file は開けません."},
        {"'a' は整数ではありません", "'a' は整数ではありません."},
        {"ends with a dot.", "ends with a dot."},
        {"ends with a comma,", "ends with a comma,"},  // "," sorts before "."
        {"", ""},
    };
    for (const auto& [message, shown] : cases)
        EXPECT_EQ(tvl::ApplicationErrorBox(QString::fromUtf8(message)).Text, QString::fromUtf8(shown));
}

// The attachment dialog lists the same files as the open dialog and takes several at once.
TEST(AttachDialog, ChoosesSeveralExistingFiles) {
    // Neither dialog is shown, so their settings can be compared directly.
    QFileDialog open;
    tvl::SetUpOpenDialog(open);
    QFileDialog attach;
    tvl::SetUpAttachDialog(attach);
    EXPECT_EQ(attach.windowTitle(), QStringLiteral("添付するファイルを選ぶ"));
    EXPECT_EQ(open.fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(attach.fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(attach.nameFilters(), open.nameFilters());
    EXPECT_EQ(attach.options(), open.options());
}

TEST(OpenDialog, KeepsTheCaptionButListsNamesWithoutADot) {
    QTemporaryDir dir;
    // One name has no extension and one has, so the listing shows that the all-files filter lets
    // both through.
    for (const char* name : {"report", "sample.def"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFileDialog dialog;
    tvl::SetUpOpenDialog(dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("ファイルを開く"));
    // The listing is read from the dialog's own file system model, found as a child object.
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    // The spy is connected before setDirectory so that a directoryLoaded emitted during the
    // background load is not missed.
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    dialog.setDirectory(dir.path());
    dialog.show();
    const auto folderLoaded = [&] {
        for (const QList<QVariant>& signal : loaded)
            if (QDir(signal.at(0).toString()) == QDir(dir.path())) return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(folderLoaded, 5000));
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    // fileTypeCombo is the object name of the filter combo box in Qt's widget-based file dialog.
    EXPECT_EQ(types->currentText(), QStringLiteral("すべてのファイル (*.*)"));
    const QModelIndex folder = model->index(dir.path());
    QStringList listed;
    // Only the rows directly under the temporary folder are collected; they are sorted for a
    // stable comparison.
    for (int row = 0; row < model->rowCount(folder); ++row) listed << model->index(row, 0, folder).data().toString();
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"report", "sample.def"}));
}

}  // namespace
