/*
 * Tests the dialog that adds or edits one name and address row, using a fake prompts object that
 * records every message box. The tests cover trimming on OK and on opening, refusals and where
 * each one puts the focus, the ways of cancelling, and the length limits that typing must keep: 50
 * bytes for the name and 100 characters for the address, counted in Windows-31J, or in UTF-8 for a
 * UTF-8 definition. They also cover a loaded row that is already too long, and the dialog's fixed
 * geometry, captions and tab order.
 */
#include "app/window/EditMailAddress.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/window/FormText.h"
#include "tests/app/window/FakePrompts.h"

namespace {

using apptest::FakePrompts;
using tvl::T_EditMailAddress;

class AddressDialog : public testing::Test {
protected:
    FakePrompts prompts;
    // prompts is declared before dialog, so it is constructed first and exists when the dialog is
    // given it.
    T_EditMailAddress dialog{nullptr, prompts, QStringLiteral("追加するメールアドレスを入力してください")};

    void SetUp() override { dialog.show(); }
    void Type(QLineEdit* field, const QString& text) { apptest::Type(field, text); }
    void PressOK() { QTest::mouseClick(dialog.btnOK, Qt::LeftButton); }
    // Accepted means the dialog has both closed and reported Accepted; a refused OK leaves it
    // visible.
    bool Accepted() const { return !dialog.isVisible() && dialog.result() == QDialog::Accepted; }
};

TEST_F(AddressDialog, OKHandsBackBothFieldsTrimmedOfBlanks) {
    Type(dialog.edtMailName, QStringLiteral(" 山田 太郎\t"));
    Type(dialog.edtMailAddress, QStringLiteral("  taro@example.jp  "));
    PressOK();
    EXPECT_TRUE(Accepted());
    EXPECT_TRUE(prompts.Boxes.empty());
    EXPECT_EQ(dialog.MailName(), QStringLiteral("山田 太郎"));
    EXPECT_EQ(dialog.MailAddress(), QStringLiteral("taro@example.jp"));
}

TEST_F(AddressDialog, AcceptsAnEmptyName) {
    Type(dialog.edtMailAddress, QStringLiteral("c@example.jp"));
    PressOK();
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(dialog.MailName(), QString());
}

// Opening trims ASCII blanks and the trailing "\r\n" but keeps the full-width space at the front
// of the name.
TEST(AddressDialogForEditing, ShowsTheRowTrimmedOfBlanksButKeepsFullWidthSpaces) {
    FakePrompts prompts;
    T_EditMailAddress dialog(nullptr, prompts, QStringLiteral("名前 / メールアドレスを編集してください"),
                             QStringLiteral("  　花子 "), QStringLiteral(" hanako@example.jp\r\n"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("名前 / メールアドレスを編集してください"));
    EXPECT_EQ(dialog.edtMailName->text(), QStringLiteral("　花子"));
    EXPECT_EQ(dialog.edtMailAddress->text(), QStringLiteral("hanako@example.jp"));
}

struct Refusal {
    const char* name;
    const char* mailName;
    const char* address;
    const char* textPart;  // what the box says
    bool onName;           // the focus goes to the name field, else to the address field
    friend void PrintTo(const Refusal& row, std::ostream* os) { *os << row.name; }
};

class AddressDialogRefuses : public AddressDialog, public testing::WithParamInterface<Refusal> {};

// After each refusal the dialog stays open, both texts stay exactly as entered, and the focus goes
// to the field at fault.
TEST_P(AddressDialogRefuses, WithABoxAndStaysOpenWithTheTexts) {
    const Refusal& r = GetParam();
    dialog.activateWindow();
    dialog.edtMailName->insert(QString::fromUtf8(r.mailName));
    dialog.edtMailAddress->insert(QString::fromUtf8(r.address));
    PressOK();
    ASSERT_EQ(prompts.Boxes.size(), 1u);
    EXPECT_EQ(prompts.Boxes[0].Kind, tvl::TBoxKind::Error);
    EXPECT_EQ(prompts.Boxes[0].Title, QStringLiteral("エラー"));
    EXPECT_TRUE(prompts.Boxes[0].Text.contains(QString::fromUtf8(r.textPart))) << prompts.Boxes[0].Text.toStdString();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.edtMailName->text(), QString::fromUtf8(r.mailName));
    EXPECT_EQ(dialog.edtMailAddress->text(), QString::fromUtf8(r.address));
    // Pending events are processed before the focus is read.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), r.onName ? dialog.edtMailName : dialog.edtMailAddress);
}

constexpr const char* BadAddress = "入力されたメールアドレスが正しくありません。";

// Address refusals all share one message and focus the address field. Name refusals name the
// characters "<", ">" and "=", or the code point that has no Windows-31J form, and focus the name
// field.
INSTANTIATE_TEST_SUITE_P(
    , AddressDialogRefuses,
    testing::Values(Refusal{"NoAtSign", "a", "taro.example.jp", BadAddress, false},
                    Refusal{"DomainWithoutDot", "a", "taro@localhost", BadAddress, false},
                    Refusal{"DoubleByteCharacter", "a", "太郎@example.jp", BadAddress, false},
                    Refusal{"NoWindows31JForm", "a", "taro@example.jp\xF0\x9F\x98\x80", BadAddress, false},
                    Refusal{"NameWithLessThan", "a<b", "c@example.jp", "「<」「>」「=」", true},
                    Refusal{"NameWithGreaterThan", "a>b", "c@example.jp", "「<」「>」「=」", true},
                    Refusal{"NameWithEquals", "a=b", "c@example.jp", "「<」「>」「=」", true},
                    Refusal{"NameWithoutWindows31JForm", "花子\xF0\x9F\x98\x80", "c@example.jp",
                            "U+1F600", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AddressDialog, TheAddressBoxHasTheSingleYesButton) {
    dialog.edtMailAddress->insert(QStringLiteral("nobody"));
    PressOK();
    ASSERT_EQ(prompts.Boxes.size(), 1u);
    EXPECT_EQ(prompts.Boxes[0].Buttons, tvl::TBoxButtons::Yes);
}

// Both buttons have autoDefault off and the address is invalid, so a press that reached OK would
// show a box. None appears, and the dialog stays open.
TEST_F(AddressDialog, EnterInEitherFieldPressesNoButton) {
    Type(dialog.edtMailName, QStringLiteral("a"));
    Type(dialog.edtMailAddress, QStringLiteral("nobody"));  // OK would show a box
    for (QLineEdit* field : {dialog.edtMailName, dialog.edtMailAddress}) {
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter);
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(prompts.Boxes.empty());
}

TEST(AddressDialogCancel, EscapeCancelAndCloseAllReject) {
    FakePrompts prompts;
    const std::function<void(T_EditMailAddress&)> ways[] = {
        [](T_EditMailAddress& d) { QTest::keyClick(d.edtMailAddress, Qt::Key_Escape); },
        [](T_EditMailAddress& d) { QTest::mouseClick(d.btnCancel, Qt::LeftButton); },
        [](T_EditMailAddress& d) { d.close(); },
    };
    // Each way of cancelling runs against a fresh dialog, inside exec, through the handler set up
    // beforehand. All three must return Rejected without showing a box.
    for (const auto& way : ways) {
        T_EditMailAddress dialog(nullptr, prompts, QStringLiteral("x"), {}, QStringLiteral("a@example.jp"));
        apptest::WhenModal<T_EditMailAddress>(way);
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    }
    EXPECT_TRUE(prompts.Boxes.empty());
}

TEST_F(AddressDialog, TypingStopsAtTheWindows31JByteLimits) {
    // "あ" takes 2 bytes, so 48 + 2 = 50 fills the name; "い" would make 52 and is refused, and so
    // is the "b" after it.
    Type(dialog.edtMailName, QString(48, u'a') + QStringLiteral("あいう"));  // 48 + 2, then no room
    EXPECT_EQ(dialog.edtMailName->text(), QString(48, u'a') + QStringLiteral("あ"));
    Type(dialog.edtMailName, QStringLiteral("b"));
    EXPECT_EQ(tvl::Windows31JLength(dialog.edtMailName->text()), 50);
    Type(dialog.edtMailAddress, QString(101, u'x'));
    // Of 101 typed characters only 100 are kept in the address.
    EXPECT_EQ(dialog.edtMailAddress->text().size(), 100);
    dialog.edtMailName->setText(QStringLiteral("ｶﾀｶﾅ"));  // half-width katakana take one byte
    // The 4 half-width katakana and 46 "a" make 50 bytes, so the "z" is refused.
    Type(dialog.edtMailName, QString(46, u'a') + QStringLiteral("z"));
    EXPECT_EQ(dialog.edtMailName->text(), QStringLiteral("ｶﾀｶﾅ") + QString(46, u'a'));
}

// For a UTF-8 definition the limits count UTF-8 bytes, and any character is taken.
TEST(AddressDialogForUtf8, CountsUtf8BytesAndTakesAnyCharacter) {
    FakePrompts prompts;
    T_EditMailAddress dialog(nullptr, prompts, QStringLiteral("x"), {}, {}, klv::TTextEncoding::Utf8);
    dialog.show();
    // In UTF-8 "あ" takes 3 bytes, so 46 + 3 = 49; "い" would make 52. Next "é" would make 51 and is
    // refused, while "b" makes exactly 50.
    apptest::Type(dialog.edtMailName, QString(46, u'a') + QStringLiteral("あい"));  // 46 + 3, then no room
    EXPECT_EQ(dialog.edtMailName->text(), QString(46, u'a') + QStringLiteral("あ"));
    apptest::Type(dialog.edtMailName, QStringLiteral("éb"));  // é takes two bytes
    EXPECT_EQ(dialog.edtMailName->text(), QString(46, u'a') + QStringLiteral("あb"));
    EXPECT_EQ(tvl::FileTextLength(dialog.edtMailName->text(), klv::TTextEncoding::Utf8), 50);

    // Characters that Windows-31J cannot hold, including one outside the BMP, pass OK with no box.
    dialog.edtMailName->setText(QStringLiteral("花子😀𠮷한"));
    apptest::Type(dialog.edtMailAddress, QStringLiteral("c@example.jp"));
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    EXPECT_TRUE(prompts.Boxes.empty()) << prompts.Boxes[0].Text.toStdString();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.MailName(), QStringLiteral("花子😀𠮷한"));
}

TEST(AddressDialogLongRow, AGivenLongerRowIsShownWholeAndCanOnlyShrink) {
    FakePrompts prompts;
    // At 2 bytes each, 30 characters make 60 bytes. That is over the 50-byte limit, yet the row is
    // shown whole.
    const QString name = QString(30, u'名');  // 60 bytes, from a loaded file
    T_EditMailAddress dialog(nullptr, prompts, QStringLiteral("x"), name, QStringLiteral("a@example.jp"));
    dialog.show();
    EXPECT_EQ(dialog.edtMailName->text(), name);
    dialog.edtMailName->end(false);
    apptest::Type(dialog.edtMailName, QStringLiteral("前"));
    EXPECT_EQ(dialog.edtMailName->text(), name);
    QTest::keyClick(dialog.edtMailName, Qt::Key_Backspace);  // shortening always works
    EXPECT_EQ(dialog.edtMailName->text(), QString(29, u'名'));
    apptest::Type(dialog.edtMailName, QStringLiteral("前"));  // but it grows no more
    EXPECT_EQ(dialog.edtMailName->text(), QString(29, u'名'));
    // After 5 more deletions 24 characters remain, which is 48 bytes. Adding "前" makes 50, so the
    // "x" is refused.
    for (int i = 0; i < 5; ++i) QTest::keyClick(dialog.edtMailName, Qt::Key_Backspace);
    apptest::Type(dialog.edtMailName, QStringLiteral("前x"));  // below the limit: up to it
    EXPECT_EQ(dialog.edtMailName->text(), QString(24, u'名') + QStringLiteral("前"));
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.MailName(), QString(24, u'名') + QStringLiteral("前"));
}

TEST(AddressDialogLayout, SizesCaptionsTabOrderAndFont) {
    FakePrompts prompts;
    T_EditMailAddress dialog(nullptr, prompts, QStringLiteral("x"));
    // The fixed pixel geometry of both fields and both buttons, then the captions with their
    // mnemonics, autoDefault off, no input method for the address, name before address in the
    // focus chain, and a 12-pixel font.
    EXPECT_EQ(dialog.edtMailName->geometry(), QRect(8, 24, 121, 20));
    EXPECT_EQ(dialog.edtMailAddress->geometry(), QRect(136, 24, 221, 20));
    EXPECT_EQ(dialog.btnOK->geometry(), QRect(70, 56, 105, 25));
    EXPECT_EQ(dialog.btnCancel->geometry(), QRect(190, 56, 105, 25));
    EXPECT_EQ(dialog.btnOK->text(), QStringLiteral("OK(&O)"));
    EXPECT_EQ(dialog.btnCancel->text(), QStringLiteral("キャンセル(&C)"));
    EXPECT_FALSE(dialog.btnOK->autoDefault());
    EXPECT_FALSE(dialog.btnCancel->autoDefault());
    EXPECT_FALSE(dialog.edtMailAddress->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_EQ(dialog.edtMailName->nextInFocusChain(), dialog.edtMailAddress);
    EXPECT_EQ(dialog.font().pixelSize(), 12);
}

}  // namespace
