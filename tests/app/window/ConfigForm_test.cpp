/*
 * Drives the main mail window through its buttons, keys and actions. The FormTest fixture supplies
 * the form, records every message box in prompts and hands back the answers queued in
 * prompts.Answers, which are set before the click that asks. The tests cover when saving is
 * enabled, how each row button acts only on its own list, the order of the checks before a save
 * and where each refusal puts the focus, clearing and closing, and the window's layout, tab order,
 * fonts and About box. Many tests start from FillSavable, which leaves the form just able to save,
 * and then change one thing.
 */
#include "app/window/ConfigForm.h"

#include <QAction>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QRawFont>

#include "support/Version.h"
#include "app/window/ListGrid.h"
#include "app/window/ServerLoginBox.h"
#include "tests/app/window/FormFixture.h"

namespace {

using apptest::FormTest;

// Enabling -------------------------------------------------------------------------------

TEST_F(FormTest, SaveIsEnabledByOneToRowAndTheFourTexts) {
    // On a fresh form only the add actions are enabled: save needs content, and edit and delete
    // need a row.
    EXPECT_FALSE(form->acnSaveToFile->isEnabled());
    EXPECT_FALSE(form->btnSaveToFile->isEnabled());
    EXPECT_FALSE(form->acnTOEdit->isEnabled());
    EXPECT_FALSE(form->acnCCDelete->isEnabled());
    EXPECT_TRUE(form->acnTOAdd->isEnabled());
    FillSavable();
    EXPECT_TRUE(form->acnSaveToFile->isEnabled());
    EXPECT_TRUE(form->btnSaveToFile->isEnabled());
    EXPECT_TRUE(form->acnTOEdit->isEnabled());
    EXPECT_TRUE(form->acnTODelete->isEnabled());
    EXPECT_FALSE(form->acnCCEdit->isEnabled());  // the Cc list plays no part
    // The From name is optional, so clearing it keeps save enabled.
    form->edtFromName->clear();
    EXPECT_TRUE(form->acnSaveToFile->isEnabled());
}

// One way to blank a single required input. Each row is applied to a form that was savable a
// moment before.
struct Blanking {
    const char* name;
    void (*blank)(tvl::T_ConfigForm&);
    friend void PrintTo(const Blanking& row, std::ostream* os) { *os << row.name; }
};

class SaveDisabledWhen : public FormTest, public testing::WithParamInterface<Blanking> {};

// Blank counts as only whitespace, including tabs, full-width spaces and line breaks. So any one
// row of the table is enough to disable save.
TEST_P(SaveDisabledWhen, OneInputIsMissingOrBlank) {
    FillSavable();
    GetParam().blank(*form);
    EXPECT_FALSE(form->acnSaveToFile->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SaveDisabledWhen,
    testing::Values(
        Blanking{"NoToRow", [](tvl::T_ConfigForm& f) { f.memTO->Clear(); }},
        Blanking{"FromAddressBlanks", [](tvl::T_ConfigForm& f) { f.edtFromAddress->setText(" \t "); }},
        Blanking{"SubjectFullWidthSpaces", [](tvl::T_ConfigForm& f) { f.edtSubject->setText("　 　"); }},
        Blanking{"BodyOnlyLineBreaks", [](tvl::T_ConfigForm& f) { f.memBodyText->setPlainText("\n　\n"); }},
        Blanking{"ServerEmpty", [](tvl::T_ConfigForm& f) { f.edtSMTPServer->clear(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows -----------------------------------------------------------------------------------

TEST_F(FormTest, RowActionsWorkOnTheListWhoseButtonWasPressed) {
    // Two To rows are added and row 0 is made current again. This lets the test check that the
    // later Cc actions leave the To selection where it was.
    AddRow(form->btnTOAdd, QStringLiteral("To1"), QStringLiteral("to1@example.jp"));
    AddRow(form->btnTOAdd, QStringLiteral("To2"), QStringLiteral("to2@example.jp"));
    form->grdTO->setCurrentIndex(form->memTO->index(0, 1));
    AddRow(form->btnCCAdd, QStringLiteral("Cc1"), QStringLiteral("cc1@example.jp"));
    AddRow(form->btnCCAdd, QStringLiteral("Cc2"), QStringLiteral("cc2@example.jp"));
    ASSERT_EQ(form->memTO->Count(), 2);
    ASSERT_EQ(form->memCC->Count(), 2);
    EXPECT_EQ(CurrentRow(form->grdCC), 1);  // a new row becomes current

    QString shownName;
    // The handler is set up before the click that opens the dialog. It records the name the dialog
    // was opened with, renames it and presses OK, so only the current Cc row (index 1) should
    // change.
    apptest::WhenModal<tvl::T_EditMailAddress>([&](tvl::T_EditMailAddress& d) {
        shownName = d.edtMailName->text();
        EXPECT_EQ(d.windowTitle(), QStringLiteral("名前 / メールアドレスを編集してください"));
        apptest::FormTest::Retype(d.edtMailName, QStringLiteral("運用チーム"));
        QTest::mouseClick(d.btnOK, Qt::LeftButton);
    });
    QTest::mouseClick(form->btnCCEdit, Qt::LeftButton);
    EXPECT_EQ(shownName, QStringLiteral("Cc2"));
    EXPECT_EQ(form->memCC->MailName(1), QStringLiteral("運用チーム"));
    EXPECT_EQ(form->memCC->MailAddress(1), QStringLiteral("cc2@example.jp"));
    EXPECT_EQ(form->memTO->MailName(0), QStringLiteral("To1"));
    EXPECT_EQ(form->memTO->MailName(1), QStringLiteral("To2"));
    EXPECT_EQ(CurrentRow(form->grdTO), 0);

    // The first delete is answered No and keeps both rows. The second is answered Yes and removes
    // the current To row (To1), leaving To2 at index 0 and the Cc list untouched. Both asks show
    // the same text.
    prompts.Answers = {false};
    QTest::mouseClick(form->btnTODelete, Qt::LeftButton);
    EXPECT_EQ(form->memTO->Count(), 2);
    prompts.Answers = {true};
    QTest::mouseClick(form->btnTODelete, Qt::LeftButton);
    ASSERT_EQ(form->memTO->Count(), 1);
    EXPECT_EQ(form->memTO->MailName(0), QStringLiteral("To2"));
    EXPECT_EQ(form->memCC->Count(), 2);
    EXPECT_EQ(prompts.Texts(), QStringList(2, QStringLiteral("選択している行を削除します。\r\nよろしいですか？")));
}

// Escape inside the add dialog cancels it, so neither list gains a row.
TEST_F(FormTest, ACancelledDialogLeavesTheListAlone) {
    AddRow(form->btnCCAdd, QStringLiteral("Cc1"), QStringLiteral("cc1@example.jp"));
    apptest::WhenModal<tvl::T_EditMailAddress>([](tvl::T_EditMailAddress& d) {
        apptest::Type(d.edtMailAddress, QStringLiteral("x@example.jp"));
        QTest::keyClick(d.edtMailAddress, Qt::Key_Escape);
    });
    QTest::mouseClick(form->btnCCAdd, Qt::LeftButton);
    EXPECT_EQ(form->memCC->Count(), 1);
    EXPECT_EQ(form->memTO->Count(), 0);
}

// Checks before saving --------------------------------------------------------------------

struct Check {
    // One failing check before saving: the form state that causes it, the exact error text, and
    // the widget that must hold the focus afterwards.
    const char* name;
    void (*arrange)(tvl::T_ConfigForm&);
    const char* text;
    QWidget* (*focus)(tvl::T_ConfigForm&);
    friend void PrintTo(const Check& row, std::ostream* os) { *os << row.name; }
};

class SaveRefuses : public FormTest, public testing::WithParamInterface<Check> {};

TEST_P(SaveRefuses, WithTheFirstFailureInOrderAndItsFocus) {
    // The save target is a path named never to be written, so a save that wrongly got past the
    // checks would still leave nothing behind.
    prompts.SaveFileName = QStringLiteral("/nonexistent/never-written.def");
    GetParam().arrange(*form);
    // The window is activated so that focusWidget reports where the refusal moved the focus.
    form->activateWindow();
    form->acnSaveToFileExecute();  // also when the enabling has not caught up
    ASSERT_EQ(prompts.Boxes.size(), 1u);
    EXPECT_EQ(prompts.Boxes[0].Title, QStringLiteral("エラー"));
    EXPECT_EQ(prompts.Boxes[0].Buttons, tvl::TBoxButtons::OK);
    EXPECT_EQ(prompts.Boxes[0].Text, QString::fromUtf8(GetParam().text));
    EXPECT_EQ(form->focusWidget(), GetParam().focus(*form));
}

// Fills every required entry except the SMTP server. This lets the later cases get past the To,
// From, subject and body checks and fail on the server or login entries.
void ValidExceptServer(tvl::T_ConfigForm& f) {
    f.memTO->Append("Taro", "a@example.jp");
    f.edtFromAddress->setText("taro@example.jp");
    f.edtSubject->setText("s");
    f.memBodyText->setPlainText("b");
}

// Builds the function that picks out the widget expected to receive the focus.
#define FIELD(name) [](tvl::T_ConfigForm& f) -> QWidget* { return f.name; }

// Each case leaves exactly one check failing, except the first. That case has no To row and also a
// bad From address, and expects the To message, which proves the To check runs first.
INSTANTIATE_TEST_SUITE_P(
    Order, SaveRefuses,
    testing::Values(
        Check{"NoToRowComesFirst", [](tvl::T_ConfigForm& f) { f.edtFromAddress->setText("bad"); },
              "宛先（To）は、最低ひとつ必要です。", FIELD(btnTOAdd)},
        Check{"FromAddressWithoutDotInDomain",
              [](tvl::T_ConfigForm& f) { f.memTO->Append("", "a@example.jp"); f.edtFromAddress->setText("taro@localhost"); },
              "「From メールアドレス」に入力されたメールアドレスが正しくありません。", FIELD(edtFromAddress)},
        Check{"FromAddressWithFullWidthCharacter",
              [](tvl::T_ConfigForm& f) { f.memTO->Append("", "a@example.jp"); f.edtFromAddress->setText("ｔaro@example.jp"); },
              "「From メールアドレス」に入力されたメールアドレスが正しくありません。", FIELD(edtFromAddress)},
        Check{"NoServer",
              [](tvl::T_ConfigForm& f) { ValidExceptServer(f); f.edtSMTPServer->setText("  "); },
              "SMTP サーバを指定してください。", FIELD(edtSMTPServer)},
        Check{"ServerWithPort",
              [](tvl::T_ConfigForm& f) { ValidExceptServer(f); f.edtSMTPServer->setText("mail.example.jp:587"); },
              "SMTP サーバに「:」は入力できません。ポート番号は「SMTP ポート番号」に入力してください。",
              FIELD(edtSMTPServer)},
        Check{"HeloNameThatIsNoHostName",
              [](tvl::T_ConfigForm& f) { ValidExceptServer(f); f.edtSMTPServer->setText("h"); f.pnlServerLogin->edtHelo->setText("relay example"); },
              "HELO 名「relay example」はホスト名でもアドレスリテラルでもありません。", FIELD(pnlServerLogin->edtHelo)},
        Check{"FingerprintOfAnotherForm",
              [](tvl::T_ConfigForm& f) { ValidExceptServer(f); f.edtSMTPServer->setText("h"); f.pnlServerLogin->edtFingerprint->setText("sha1:00"); },
              "証明書のフィンガープリントは「sha256:」と 64 桁の 16 進数で入力してください。", FIELD(pnlServerLogin->edtFingerprint)}),
    [](const auto& info) { return std::string(info.param.name); });

class BodyKeyLine : public FormTest, public testing::WithParamInterface<const char*> {};

// A body line that starts with a key such as "TO=" would be read back as that key, so the save
// must refuse it.
TEST_P(BodyKeyLine, IsRefusedWithTheCursorOnIt) {
    ValidExceptServer(*form);
    form->edtSMTPServer->setText("127.0.0.1");
    const QString key = QString::fromLatin1(GetParam());
    form->memBodyText->setPlainText(QStringLiteral("一行目\n ") + key + QStringLiteral("x\n") + key + QStringLiteral("x"));
    prompts.SaveFileName = QStringLiteral("/nonexistent/never-written.def");
    form->activateWindow();
    form->acnSaveToFileExecute();
    ASSERT_EQ(prompts.Boxes.size(), 1u);
    EXPECT_EQ(prompts.Boxes[0].Text, QStringLiteral("本文の 3 行目が「%1」で始まっています。"
                                                     "読み込むときに本文として読まれないため、保存できません。").arg(key));
    EXPECT_EQ(form->focusWidget(), form->memBodyText);
    EXPECT_EQ(form->memBodyText->textCursor().blockNumber(), 2);
}

INSTANTIATE_TEST_SUITE_P(Keys, BodyKeyLine,
                         testing::Values("SMTP=", "TO=", "CC=", "FROM=", "SUBJECT=", "BODYTEXT="),
                         [](const auto& info) {
                             // The test name is the key without its trailing "=", for example
                             // "SMTP=" becomes "SMTP".
                             std::string n = info.param;
                             n.pop_back();
                             return n;
                         });

// Clear and close ----------------------------------------------------------------------------

TEST_F(FormTest, ClearEmptiesEverythingWithoutAsking) {
    // Rows are added to Cc and Bcc, and the From name and port are changed, so Clear has something
    // to reset in every part of the form.
    FillSavable();
    AddRow(form->btnCCAdd, QStringLiteral("c"), QStringLiteral("c@example.jp"));
    AddRow(form->btnBCCAdd, QStringLiteral("b"), QStringLiteral("b@example.jp"));
    ASSERT_EQ(form->memBCC->Count(), 1);
    EXPECT_TRUE(form->acnBCCDelete->isEnabled());
    form->edtFromName->setText(QStringLiteral("山田"));
    form->edtSMTPPort->setValue(2525);
    QTest::mouseClick(form->btnClear, Qt::LeftButton);
    EXPECT_EQ(form->memTO->Count(), 0);
    EXPECT_EQ(form->memCC->Count(), 0);
    EXPECT_EQ(form->memBCC->Count(), 0);
    EXPECT_FALSE(form->acnBCCDelete->isEnabled());
    for (QLineEdit* e : {form->edtFromName, form->edtFromAddress, form->edtSubject, form->edtSMTPServer})
        EXPECT_TRUE(e->text().isEmpty()) << e->objectName().toStdString();
    EXPECT_TRUE(form->memBodyText->toPlainText().isEmpty());
    // The port goes back to its default of 25, not to empty. Clear shows no box, and save is
    // disabled again afterwards.
    EXPECT_EQ(form->edtSMTPPort->value(), 25);
    EXPECT_TRUE(prompts.Boxes.empty());
    EXPECT_FALSE(form->acnSaveToFile->isEnabled());
}

// Escape asks before closing. The first ask is answered No and the window stays; the second is
// answered Yes and it closes, giving two boxes in total.
TEST_F(FormTest, EscapeAsksBeforeClosing) {
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->edtSubject->setFocus();
    prompts.Answers = {false};
    QTest::keyClick(form->edtSubject, Qt::Key_Escape);
    ASSERT_EQ(prompts.Texts(), QStringList{QStringLiteral("終了します。\r\nよろしいですか？")});
    EXPECT_EQ(prompts.Boxes[0].Title, QStringLiteral("確認"));
    EXPECT_TRUE(form->isVisible());
    prompts.Answers = {true};
    QTest::keyClick(form->edtSubject, Qt::Key_Escape);
    EXPECT_EQ(prompts.Boxes.size(), 2u);
    EXPECT_FALSE(form->isVisible());
}

// Layout -------------------------------------------------------------------------------------

TEST_F(FormTest, CanBeResizedAndKeepsItsTexts) {
    // The window must take a size larger than the one it opened with, and must offer a maximize
    // button.
    const QSize opened = form->size();
    form->resize(opened + QSize(200, 100));
    EXPECT_EQ(form->size(), opened + QSize(200, 100));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("簡易メール送信ツール - タルヴェル"));
    EXPECT_EQ(form->grdTO->parentWidget(), form->gbxTO);
    EXPECT_EQ(form->btnCCAdd->parentWidget(), form->gbxCC);
    EXPECT_EQ(form->btnExit->text(), QStringLiteral("閉じる(&X)"));
    EXPECT_EQ(form->btnTOAdd->text(), QStringLiteral("追加する(&A)"));
    EXPECT_EQ(form->btnCCAdd->text(), QStringLiteral("追加する(&I)"));
    EXPECT_TRUE(form->grdCC->isColumnHidden(tvl::TAddressTableModel::colRecId));
    // The address takes what the list's width leaves beside the name.
    QApplication::processEvents();
    EXPECT_EQ(form->grdCC->columnWidth(tvl::TAddressTableModel::colMailName), tvl::GridFirstColumnWidth);
    EXPECT_EQ(form->grdCC->columnWidth(tvl::TAddressTableModel::colMailAddress),
              form->grdCC->viewport()->width() - tvl::GridFirstColumnWidth);
    EXPECT_EQ(form->memCC->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("名前"));
    EXPECT_EQ(form->memCC->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("メールアドレス"));
    // The address and server fields turn the input method off, because only ASCII is expected in
    // them.
    EXPECT_FALSE(form->edtFromAddress->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_FALSE(form->edtSMTPServer->testAttribute(Qt::WA_InputMethodEnabled));
}

// The port is limited to 1 through 65535, and values show without digit grouping, so 65535 is
// shown as "65535".
TEST_F(FormTest, PortEditorRangeWithoutDigitGrouping) {
    EXPECT_EQ(form->edtSMTPPort->value(), 25);
    EXPECT_EQ(form->edtSMTPPort->minimum(), 1);
    EXPECT_EQ(form->edtSMTPPort->maximum(), 65535);
    EXPECT_TRUE(form->edtSMTPPort->alignment() & Qt::AlignRight);
    for (const auto& [value, text] : {std::pair{2525, "2525"}, std::pair{65535, "65535"}, std::pair{1, "1"}}) {
        form->edtSMTPPort->setValue(value);
        EXPECT_EQ(form->edtSMTPPort->text(), QString::fromLatin1(text));
    }
    // Typed digits are read as the number they show; beyond the range they are not taken.
    form->edtSMTPPort->selectAll();
    QTest::keyClicks(form->edtSMTPPort, "2525");
    EXPECT_EQ(form->edtSMTPPort->value(), 2525);
    form->edtSMTPPort->selectAll();
    // The digits arrive one key at a time: "7", "70", "700" and "7000" are all taken. The final
    // "0" would make 70000, which is over 65535, so it is refused and the value stays 7000.
    QTest::keyClicks(form->edtSMTPPort, "70000");
    EXPECT_EQ(form->edtSMTPPort->value(), 7000);
}

TEST_F(FormTest, TabOrderFollowsTheGroupsAndTheWindow) {
    // Every list gets a row, including one attachment, so that the edit and delete buttons are
    // enabled. Disabled buttons are skipped by Tab and would drop out of the order.
    FillSavable();
    AddRow(form->btnCCAdd, QStringLiteral("c"), QStringLiteral("c@example.jp"));
    AddRow(form->btnBCCAdd, QStringLiteral("b"), QStringLiteral("b@example.jp"));
    form->gbxAttach->AddFiles({QStringLiteral(TARVELLE_SOURCE_DIR "/examples/sample.def")});
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->grdTO->setFocus();
    QStringList order;
    // 32 presses matches the 32 names expected below, from grdTO through btnExit.
    for (int i = 0; i < 32; ++i) {
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        // The spin box's inner line edit is the widget that holds the focus, so it is recorded
        // under the spin box's name.
        if (w->parentWidget() == form->edtSMTPPort) w = form->edtSMTPPort;  // its inner editor
        order << w->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // The Cc buttons come in the order Delete, Edit, Add. The To and Bcc buttons come Add, Edit,
    // Delete.
    EXPECT_EQ(order.join(u' '),
              QStringLiteral("grdTO btnTOAdd btnTOEdit btnTODelete grdCC btnCCDelete btnCCEdit btnCCAdd "
                             "grdBCC btnBCCAdd btnBCCEdit btnBCCDelete grdAttach btnAttachAdd btnAttachDelete "
                             "edtFromName edtFromAddress edtSubject memBodyText edtSMTPServer edtSMTPPort "
                             "cmbSecurity edtUser edtPassword chkKeyring btnDetails "
                             "btnLoadFromFile btnSaveToFile btnSend btnAboutUs btnClear btnExit"));
}

TEST_F(FormTest, TheFontsHaveGlyphsForEveryJapaneseText) {
    // The window and the body use different font families, and every character shown must exist in
    // both.
    EXPECT_EQ(QFontInfo(form->font()).family(), QStringLiteral("IPAPGothic"));
    EXPECT_EQ(QFontInfo(form->memBodyText->font()).family(), QStringLiteral("IPAGothic"));
    QStringList texts{form->windowTitle()};
    for (QAbstractButton* b : form->findChildren<QAbstractButton*>()) texts << b->text();
    for (QLabel* l : form->findChildren<QLabel*>()) texts << l->text();
    for (QGroupBox* g : form->findChildren<QGroupBox*>()) texts << g->title();
    // These texts are not reached by the scan of child widgets; the first one is the column
    // headers checked above.
    texts << QStringLiteral("名前メールアドレス") << QStringLiteral("ファイル名サイズ見つかりませんフォルダです読めませんバイト");
    const QFontMetrics metrics(form->font());
    const QFontMetrics body(form->memBodyText->font());
    for (const QString& text : texts)
        for (char32_t c : text.toUcs4())
            if (c > 0x20 && c != u'&') {
                EXPECT_TRUE(metrics.inFontUcs4(c)) << QString::fromUcs4(&c, 1).toStdString();
                EXPECT_TRUE(body.inFontUcs4(c)) << QString::fromUcs4(&c, 1).toStdString();
            }
}

TEST_F(FormTest, AboutShowsTheProgramsOwnTexts) {
    QString title;
    QStringList labels;
    // The About dialog is closed from inside the handler, after its title and labels are read. The
    // test then checks it against the version macro and the window title, and expects that no
    // message box was shown.
    apptest::WhenModal<QDialog>([&](QDialog& box) {
        title = box.windowTitle();
        for (QLabel* l : box.findChildren<QLabel*>()) labels << l->text();
        box.close();
    });
    QTest::mouseClick(form->btnAboutUs, Qt::LeftButton);
    EXPECT_EQ(title, QStringLiteral("簡易メール送信ツール - タルヴェル のバージョン情報"));
    EXPECT_TRUE(labels.contains(QStringLiteral(TARVELLE_FILE_VERSION)));
    EXPECT_TRUE(labels.contains(QStringLiteral("簡易メール送信ツール - タルヴェル")));
    EXPECT_TRUE(prompts.Boxes.empty());
}

}  // namespace
