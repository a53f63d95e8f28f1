// The window's connection and login entries, its send without a file and its offer of UTF-8,
// against real files and a loopback SMTP server.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <QToolButton>

#include "app/window/ServerLoginBox.h"
#include "support/Codec.h"
#include "tests/app/window/FileBytes.h"
#include "tests/app/window/FormFixture.h"
#include "tests/app/window/LoopbackSmtp.h"

namespace {

using apptest::LoopbackSmtp;
using apptest::ReadBytes;
using apptest::WriteBytes;

class ServerTest : public apptest::FormTest {
protected:
    QTemporaryDir dir;
    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Every box shown so far, and every file of the folder, free of `secret`.
    void ExpectNowhere(const std::string& secret) {
        for (const tvl::TMessageBox& box : prompts.Boxes)
            EXPECT_FALSE(box.Text.contains(QString::fromStdString(secret))) << box.Text.toStdString();
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            EXPECT_EQ(ReadBytes(dir.filePath(name)).find(secret), std::string::npos) << name.toStdString();
    }

    // The server of `server` in the entries, plain SMTP with a login to it.
    void FillLogin(LoopbackSmtp& server, const QString& user) {
        FillSavable();
        form->edtSMTPPort->setValue(server.Port());
        server.EhloReply = "250-loopback\r\n250 AUTH PLAIN LOGIN";
        form->pnlServerLogin->cmbSecurity->setCurrentIndex(1);  // なし
        Retype(form->pnlServerLogin->edtUser, user);
    }
};

TEST_F(ServerTest, TheEntriesAreSavedAsTheirKeysAndLoadBack) {
    FillSavable();
    tvl::TServerLoginBox& box = *form->pnlServerLogin;
    EXPECT_FALSE(box.pnlDetails->isVisible());
    QTest::mouseClick(box.btnDetails, Qt::LeftButton);
    EXPECT_TRUE(box.pnlDetails->isVisible());
    box.cmbSecurity->setCurrentIndex(box.cmbSecurity->findText(QStringLiteral("SSL/TLS")));
    Retype(box.edtUser, QStringLiteral(" 報告@example.jp "));
    Retype(box.edtPassword, QStringLiteral("s3cret-pw"));
    box.cmbAuth->setCurrentIndex(box.cmbAuth->findText(QStringLiteral("CRAM-MD5")));
    Retype(box.edtCaFile, QStringLiteral("certs/社内 CA.pem"));
    Retype(box.edtFingerprint, QStringLiteral("sha256:") + QString(64, u'a'));
    Retype(box.edtHelo, QStringLiteral("relay.example.jp"));
    prompts.SaveFileName = Path("login.def");
    prompts.Answers = {false};
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    ASSERT_EQ(prompts.Boxes.size(), 1u) << prompts.Boxes.back().Text.toStdString();

    const std::string saved = ReadBytes(Path("login.def"));
    const std::string keys = klv::Windows31JFromUtf8(
        "SUBJECT=件名\r\nSMTPSECURITY=tls\r\nSMTPCAFILE=certs/社内 CA.pem\r\nSMTPFINGERPRINT=sha256:" +
        std::string(64, 'a') + "\r\nSMTPUSER=報告@example.jp\r\nSMTPAUTH=CRAM-MD5\r\nSMTPHELO=relay.example.jp\r\n"
        "BODYTEXT=\r\n");
    EXPECT_NE(saved.find(keys), std::string::npos) << saved;
    ExpectNowhere("s3cret-pw");
    EXPECT_TRUE(keyring.empty());  // not asked to keep it

    const tvl::TServerEntries typed = box.Entries();
    QTest::mouseClick(form->btnClear, Qt::LeftButton);
    EXPECT_EQ(box.Entries(), tvl::TServerEntries{});
    EXPECT_TRUE(box.edtPassword->text().isEmpty());
    prompts.OpenFileName = Path("login.def");
    QTest::mouseClick(form->btnLoadFromFile, Qt::LeftButton);
    tvl::TServerEntries trimmed = typed;
    trimmed.User = QStringLiteral("報告@example.jp");
    EXPECT_EQ(box.Entries(), trimmed);
    EXPECT_TRUE(box.pnlDetails->isVisible());
}

// 自動 writes no SMTPSECURITY=; a value no choice carries shows as its own choice and goes back
// as it was.
TEST_F(ServerTest, AutomaticWritesNoKeyAndAnUnknownValueGoesBackAsItWas) {
    FillSavable();
    prompts.SaveFileName = Path("plain.def");
    prompts.Answers = {false};
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    EXPECT_EQ(ReadBytes(Path("plain.def")).find("SMTP", 1), std::string::npos);

    const std::string file = "SMTP=mx.example.jp:587\r\nTO=<a@example.jp>\r\nCC=\r\nFROM=\"\"<b@example.jp>\r\n"
                             "SUBJECT=s\r\nSMTPSECURITY=STARTTLS\r\nSMTPAUTH=plain\r\nBODYTEXT=\r\nb\r\n";
    WriteBytes(Path("odd.def"), file);
    prompts.OpenFileName = Path("odd.def");
    QTest::mouseClick(form->btnLoadFromFile, Qt::LeftButton);
    EXPECT_EQ(form->pnlServerLogin->cmbSecurity->currentText(), QStringLiteral("STARTTLS (不明な値)"));
    EXPECT_EQ(form->pnlServerLogin->cmbAuth->currentText(), QStringLiteral("plain (不明な値)"));
    prompts.SaveFileName = Path("odd-again.def");
    prompts.Answers = {false};
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    EXPECT_EQ(ReadBytes(Path("odd-again.def")), file);

    QTest::mouseClick(form->btnClear, Qt::LeftButton);
    EXPECT_EQ(form->pnlServerLogin->cmbSecurity->count(), 4);
}

// Where the password of a send from the window comes from, and what is kept in the keyring.
struct LoginCase {
    const char* name;
    const char* typed;        // the password field
    bool keep;                // «キーリングに保存する»
    const char* stored;       // in the keyring before the send; "" for none
    const char* sent;         // the password the server gets; "" when the send fails
    const char* keptAfter;    // in the keyring after the send
    friend void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }
};

class WindowLogin : public ServerTest, public testing::WithParamInterface<LoginCase> {};

TEST_P(WindowLogin, TakesThePasswordTypedElseTheStoredOne) {
    const LoginCase& c = GetParam();
    LoopbackSmtp server;
    FillLogin(server, QStringLiteral("report@example.jp"));
    const std::string key = "report@example.jp@127.0.0.1:" + std::to_string(server.Port());
    if (*c.stored) keyring[key] = c.stored;
    Retype(form->pnlServerLogin->edtPassword, QString::fromUtf8(c.typed));
    form->pnlServerLogin->chkKeyring->setChecked(c.keep);
    prompts.Answers = {true};  // the warning of a login without TLS
    QTest::mouseClick(form->btnSend, Qt::LeftButton);

    ASSERT_EQ(prompts.Boxes.size(), 2u);
    EXPECT_TRUE(prompts.Boxes[0].Text.startsWith(QStringLiteral("警告: SMTPSECURITY=none")));
    const std::string plain = std::string(1, '\0') + "report@example.jp" + '\0' + c.sent;
    if (*c.sent) {
        EXPECT_EQ(prompts.Boxes[1].Text, QStringLiteral("送信しました。"));
        EXPECT_NE(server.Commands.find("AUTH PLAIN " + QByteArray::fromStdString(plain).toBase64().toStdString()),
                  std::string::npos) << server.Commands;
    } else {
        EXPECT_TRUE(prompts.Boxes[1].Text.startsWith(QStringLiteral("送信に失敗しました。\r\nパスワードが見つかりません")))
            << prompts.Boxes[1].Text.toStdString();
        EXPECT_TRUE(server.Commands.empty());
    }
    EXPECT_EQ(keyring.count(key) ? keyring[key] : std::string(), c.keptAfter);
    if (*c.typed) ExpectNowhere(c.typed);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Password, WindowLogin,
    testing::Values(LoginCase{"TypedForThisSendOnly", "typed-pw", false, "", "typed-pw", ""},
                    LoginCase{"TypedAndKept", "typed-pw", true, "old-pw", "typed-pw", "typed-pw"},
                    LoginCase{"TypedBeforeTheKeyring", "typed-pw", false, "old-pw", "typed-pw", "old-pw"},
                    LoginCase{"FromTheKeyring", "", true, "kept-pw", "kept-pw", "kept-pw"},
                    LoginCase{"NoneAnywhere", "", true, "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A refused login shows the server's reply, never the password.
TEST_F(ServerTest, ARefusedLoginShowsTheServersReply) {
    LoopbackSmtp server;
    server.AuthReply = "535 5.7.8 authentication failed";
    FillLogin(server, QStringLiteral("report@example.jp"));
    Retype(form->pnlServerLogin->edtPassword, QStringLiteral("wrong-pw"));
    prompts.Answers = {true};
    QTest::mouseClick(form->btnSend, Qt::LeftButton);
    ASSERT_EQ(prompts.Boxes.size(), 2u);
    EXPECT_EQ(prompts.Boxes[1].Text.toStdString(),
              "送信に失敗しました。\r\nAUTH PLAIN as report@example.jp (password from the password field): "
              "535 5.7.8 authentication failed");
    EXPECT_EQ(server.Commands.find("MAIL FROM"), std::string::npos) << server.Commands;
    ExpectNowhere("wrong-pw");
}

// The send button sends the entries as they stand and writes nothing; a text Windows-31J cannot
// carry goes in UTF-8 without a question.
TEST_F(ServerTest, SendWritesNoFileAndTakesAnyCharacter) {
    LoopbackSmtp server;
    FillSavable();
    form->edtSMTPPort->setValue(server.Port());
    Retype(form->edtSubject, QStringLiteral("月報📈"));
    const QString title = form->windowTitle();
    QTest::mouseClick(form->btnSend, Qt::LeftButton);
    EXPECT_EQ(prompts.Texts(), QStringList{QStringLiteral("送信しました。")});
    EXPECT_NE(server.Commands.find("RCPT TO:<a@example.jp>"), std::string::npos) << server.Commands;
    EXPECT_NE(server.Data.find("Subject: =?UTF-8?"), std::string::npos) << server.Data;
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_EQ(form->windowTitle(), title);
}

// A text that Windows-31J cannot carry: the file is offered in UTF-8; No saves nothing and puts
// the focus on the text, Yes writes UTF-8 that loads back the same.
struct Utf8Case {
    const char* name;
    void (*type)(tvl::T_ConfigForm&);
    const char* refusal;
    QWidget* (*field)(tvl::T_ConfigForm&);
    const char* line;  // in the UTF-8 file
    friend void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }
};

class Utf8Offer : public ServerTest, public testing::WithParamInterface<Utf8Case> {};

TEST_P(Utf8Offer, NoKeepsTheFileUnwrittenYesWritesUtf8) {
    const Utf8Case& c = GetParam();
    FillSavable();
    c.type(*form);
    prompts.SaveFileName = Path("new.def");
    prompts.Answers = {false};
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    ASSERT_EQ(prompts.Boxes.size(), 1u);
    EXPECT_EQ(prompts.Boxes[0].Kind, tvl::TBoxKind::Confirmation);
    EXPECT_EQ(prompts.Boxes[0].Text, QString::fromUtf8(c.refusal) +
                                         QStringLiteral("\r\nUTF-8 で保存しますか？ (Windows-31J のファイルしか"
                                                        "読めないツールでは読めなくなります)"));
    EXPECT_FALSE(QFile::exists(Path("new.def")));
    EXPECT_EQ(form->focusWidget(), c.field(*form));

    prompts.Boxes.clear();
    prompts.Answers = {true, false};  // UTF-8, then no send
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    ASSERT_EQ(prompts.Boxes.size(), 2u);
    EXPECT_EQ(prompts.Boxes[1].Text, QStringLiteral("保存しました。\r\n今すぐにメールを送信しますか？"));
    const std::string saved = ReadBytes(Path("new.def"));
    EXPECT_NE(saved.find(std::string("\r\n") + c.line + "\r\n"), std::string::npos) << saved;
    EXPECT_FALSE(saved.starts_with("\xEF\xBB\xBF"));

    // The record is UTF-8 now: the next save asks nothing, and the file loads back as it was.
    prompts.Boxes.clear();
    prompts.Answers = {false};
    prompts.SaveFileName = Path("again.def");
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    EXPECT_EQ(prompts.Boxes.size(), 1u);
    EXPECT_EQ(ReadBytes(Path("again.def")), saved);
    QTest::mouseClick(form->btnClear, Qt::LeftButton);
    prompts.OpenFileName = Path("new.def");
    QTest::mouseClick(form->btnLoadFromFile, Qt::LeftButton);
    prompts.SaveFileName = Path("third.def");
    prompts.Answers = {false};
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    EXPECT_EQ(ReadBytes(Path("third.def")), saved);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8Offer,
    testing::Values(
        Utf8Case{"Subject", [](tvl::T_ConfigForm& f) { f.edtSubject->setText("月報\xF0\x9F\x93\x88"); },
                 "件名の文字「\xF0\x9F\x93\x88」(U+1F4C8) は Windows-31J で表せません。",
                 [](tvl::T_ConfigForm& f) -> QWidget* { return f.edtSubject; }, "SUBJECT=月報\xF0\x9F\x93\x88"},
        Utf8Case{"FromName", [](tvl::T_ConfigForm& f) { f.edtFromName->setText("ソ\xE2\x84\xA2"); },
                 "From 名前の文字「\xE2\x84\xA2」(U+2122) は Windows-31J で表せません。",
                 [](tvl::T_ConfigForm& f) -> QWidget* { return f.edtFromName; },
                 "FROM=\"ソ\xE2\x84\xA2\"<taro@example.jp>"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
