// Saving, sending and loading from the window, against real files and a loopback SMTP server.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <filesystem>

#include "app/window/ServerLoginBox.h"
#include "support/Codec.h"
#include "tests/app/window/FileBytes.h"
#include "tests/app/window/FormFixture.h"
#include "tests/app/window/LoopbackSmtp.h"

namespace {

namespace fs = std::filesystem;
using apptest::LoopbackSmtp;

using apptest::ReadBytes;
using apptest::WriteBytes;

// Reads the POSIX permission bits through std::filesystem, passing the name through
// QFile::encodeName so that names with Japanese characters reach the same file. Returns true only
// when none of the owner, group and others write bits is set; read and execute bits do not count.
bool IsReadOnly(const QString& path) {
    const auto p = fs::status(QFile::encodeName(path).toStdString()).permissions();
    return (p & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) == fs::perms::none;
}

// Each test gets its own temporary directory, which is removed with the test, so file names like
// "out.def" can repeat across tests. Path joins a UTF-8 name onto it, which lets tests use
// Japanese file names.
class FileTest : public apptest::FormTest {
protected:
    QTemporaryDir dir;
    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // The entries of the window's file format example, typed in.
    void FillExample(const QString& server) {
        // The rows go in this order because ExampleBytes expects the same order: three TO rows,
        // the third without a name, then one CC row.
        AddRow(form->btnTOAdd, QStringLiteral("Taro"), QStringLiteral("a@example.jp"));
        AddRow(form->btnTOAdd, QStringLiteral("山田 太郎"), QStringLiteral("b@example.jp"));
        AddRow(form->btnTOAdd, QString(), QStringLiteral("c@example.jp"));
        AddRow(form->btnCCAdd, QStringLiteral("運用チーム"), QStringLiteral("ops@example.jp"));
        // The spaces and quotes here are part of the check: ExampleBytes expects the From name
        // trimmed with its quotes doubled, the From address trimmed, and the subject's spaces
        // kept.
        apptest::Type(form->edtFromName, QStringLiteral(" 佐藤 \"花子\" "));
        apptest::Type(form->edtFromAddress, QStringLiteral("hanako@example.jp "));
        apptest::Type(form->edtSubject, QStringLiteral(" 月次報告（１２月） "));
        form->memBodyText->setPlainText(QStringLiteral("佐藤様\n\n ①　稼働率：９９．９８％\n.\n以上"));
        apptest::Type(form->edtSMTPServer, server);
        form->edtSMTPPort->setValue(2525);
    }

    // The exact file that FillExample's entries save to, written as UTF-8 here and converted to
    // Windows-31J. Only the host in the SMTP= line changes. The body's LF line breaks become CRLF
    // and a final CRLF is added, so "以上" ends with "\r\n".
    static std::string ExampleBytes(const std::string& server) {
        return klv::Windows31JFromUtf8(
            "SMTP=" + server + ":2525\r\n"
            "TO=Taro<a@example.jp>,\"山田 太郎<b@example.jp>\",<c@example.jp>\r\n"
            "CC=運用チーム<ops@example.jp>\r\n"
            "FROM=\"佐藤 \"\"花子\"\"\"<hanako@example.jp>\r\n"
            "SUBJECT= 月次報告（１２月） \r\n"
            "BODYTEXT=\r\n"
            "佐藤様\r\n\r\n ①　稼働率：９９．９８％\r\n.\r\n以上\r\n");
    }
};

// Answering No to the question after the save must leave the file written and read-only, and
// nothing must reach the server.
TEST_F(FileTest, SaveWritesTheDefinitionReadOnlyAndNoSendsNothing) {
    LoopbackSmtp server;
    FillExample(QStringLiteral(" 127.0.0.1 "));
    prompts.SaveFileName = Path("report");
    prompts.Answers = {false};
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    EXPECT_EQ(prompts.Texts(), QStringList{QStringLiteral("保存しました。\r\n今すぐにメールを送信しますか？")});
    EXPECT_EQ(prompts.Boxes[0].Title, QStringLiteral("確認"));
    EXPECT_EQ(ReadBytes(Path("report")), ExampleBytes("127.0.0.1"));
    EXPECT_TRUE(IsReadOnly(Path("report")));
    // Gives the event loop time, so that a connection started by mistake would reach the loopback
    // server before the empty check.
    QTest::qWait(50);
    EXPECT_TRUE(server.Commands.empty());
}

TEST_F(FileTest, SaveReplacesAnExistingReadOnlyFileAndLeavesItReadOnly) {
    // The old file is longer than the new one, so the exact byte comparison below fails unless the
    // save truncates it rather than writing over its start.
    WriteBytes(Path("old.def"), "SMTP=old:25\r\nTO=<x@example.jp>\r\nSOMETHING LONGER THAN THE NEW FILE\r\n");
    // No write bit is left, so the save has to get past a read-only file and then make the result
    // read-only again.
    fs::permissions(QFile::encodeName(Path("old.def")).toStdString(), fs::perms::owner_read | fs::perms::group_read);
    FillExample(QStringLiteral("mail.example.jp"));
    prompts.SaveFileName = Path("old.def");
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    // With no answers queued, the single box is the save confirmation; there is no error box.
    EXPECT_EQ(prompts.Boxes.size(), 1u);
    EXPECT_EQ(ReadBytes(Path("old.def")), ExampleBytes("mail.example.jp"));
    EXPECT_TRUE(IsReadOnly(Path("old.def")));
}

TEST_F(FileTest, ASaveThatCannotCreateTheFileShowsWhyAndOffersNoSend) {
    FillSavable();
    // The folder does not exist, so the file cannot be created. The one box is the error, and no
    // send question follows.
    prompts.SaveFileName = Path("missing-folder/x.def");
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    ASSERT_EQ(prompts.Boxes.size(), 1u);
    EXPECT_EQ(prompts.Boxes[0].Title, QStringLiteral("エラー"));
    EXPECT_TRUE(prompts.Boxes[0].Text.endsWith(QStringLiteral(" を作成できません"))) << prompts.Boxes[0].Text.toStdString();
}

TEST_F(FileTest, ACancelledSaveDialogWritesNothing) {
    FillSavable();
    // An empty save name stands for a dialog closed without a choice: no box is shown and the
    // directory stays empty.
    prompts.SaveFileName.clear();
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    EXPECT_TRUE(prompts.Boxes.empty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(FileTest, YesSendsWithEveryActionDisabledUntilTheServerHasAnswered) {
    LoopbackSmtp server;
    FillExample(QStringLiteral("127.0.0.1"));
    // Without ① the body goes as 7bit ISO-2022-JP text, where the "." line shows its stuffing.
    form->memBodyText->setPlainText(QStringLiteral("佐藤様\n.\n以上"));
    form->edtSMTPPort->setValue(server.Port());
    std::vector<QAction*> enabledDuringSend;
    bool closedDuringSend = true;
    bool busyDuringSend = false;
    // Runs inside the send. MAIL FROM arrives after the connection and greeting and before any
    // data, so the window is mid-send at that point.
    server.OnCommand = [&](const std::string& command) {
        if (!command.starts_with("MAIL FROM")) return;
        // Every QAction under the window is checked. Any that is enabled while the send runs is
        // recorded and fails the empty check below.
        for (QAction* a : form->findChildren<QAction*>())
            if (a->isEnabled()) enabledDuringSend.push_back(a);
        busyDuringSend = form->prgSend->isVisible() && QApplication::overrideCursor() != nullptr;
        // close() returns false when the window refuses to close, and closing during a send must
        // be refused. The window being visible afterwards confirms that.
        closedDuringSend = form->close();
    };
    prompts.SaveFileName = Path("send.def");
    prompts.Answers = {true};
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);

    // The second box appears only after the server has answered the whole send, so finishing the
    // click means the send is over.
    EXPECT_EQ(prompts.Texts(), (QStringList{QStringLiteral("保存しました。\r\n今すぐにメールを送信しますか？"),
                                            QStringLiteral("送信しました。")}));
    EXPECT_EQ(prompts.Boxes[1].Kind, tvl::TBoxKind::Information);
    EXPECT_EQ(prompts.Boxes[1].Title, QStringLiteral("情報"));
    // CC rows become envelope recipients alongside TO rows.
    EXPECT_NE(server.Commands.find("RCPT TO:<b@example.jp>"), std::string::npos) << server.Commands;
    EXPECT_NE(server.Commands.find("RCPT TO:<ops@example.jp>"), std::string::npos);
    EXPECT_TRUE(server.Commands.starts_with("EHLO ")) << server.Commands;
    EXPECT_TRUE(server.Commands.ends_with("\r\nQUIT\r\n")) << server.Commands;
    EXPECT_NE(server.Data.find("\r\n..\r\n"), std::string::npos);  // the "." line arrives stuffed

    EXPECT_TRUE(enabledDuringSend.empty());
    EXPECT_FALSE(closedDuringSend);
    EXPECT_TRUE(busyDuringSend);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->prgSend->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(form->acnSaveToFile->isEnabled());
    EXPECT_TRUE(form->acnExit->isEnabled());
}

// Appended to failures where no server reply came back, as in the unusable address and closed port
// tests. Refusals that carry a server reply must not contain it.
const QString ConnectionHint = QStringLiteral(
    "SMTP サーバ名とポートが正しいか、\r\n"
    "もしくはファイアウオール等でブロックしていないか確認してください。");

// A server that answers and then refuses: its reply, and a hint only where a setting may help.
struct Refusal {
    // EhloReply is the raw reply to EHLO, which may span lines with "250-" continuations.
    // RcptReply is the reply to RCPT TO. BoxText is the whole failure box expected.
    const char* Name;
    const char* EhloReply;
    const char* RcptReply;
    const char* BoxText;
    friend void PrintTo(const Refusal& r, std::ostream* out) { *out << r.Name; }
};

class RefusingServer : public FileTest, public testing::WithParamInterface<Refusal> {};

// The box gives the failed command and the server's reply after the fixed first line. The file
// saved before the send is not removed by the failure.
TEST_P(RefusingServer, ShowsItsReplyWithoutTheFirewallHintAndTheFileStays) {
    LoopbackSmtp server;
    server.EhloReply = GetParam().EhloReply;
    server.RcptReply = GetParam().RcptReply;
    FillSavable();
    form->edtSMTPPort->setValue(server.Port());
    prompts.SaveFileName = Path("fail.def");
    prompts.Answers = {true};
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    ASSERT_EQ(prompts.Boxes.size(), 2u);
    EXPECT_EQ(prompts.Boxes[1].Kind, tvl::TBoxKind::Error);
    EXPECT_EQ(prompts.Boxes[1].Title, QStringLiteral("エラー"));
    EXPECT_EQ(prompts.Boxes[1].Text, QString::fromUtf8(GetParam().BoxText));
    EXPECT_FALSE(prompts.Boxes[1].Text.contains(QStringLiteral("ファイアウオール")));
    EXPECT_TRUE(QFile::exists(Path("fail.def")));
    EXPECT_TRUE(form->acnSaveToFile->isEnabled());
}

// The test names come from the Name field.
INSTANTIATE_TEST_SUITE_P(
    Replies, RefusingServer,
    testing::Values(
        Refusal{"NoSuchUser", "250 ok", "550 5.1.1 no such user",
                "送信に失敗しました。\r\nRCPT TO: 550 5.1.1 no such user"},
        // Offered STARTTLS, then asks for it: the delivery's own hint.
        Refusal{"StartTlsFirst", "250-loopback\r\n250 STARTTLS", "530 5.7.0 Must issue a STARTTLS command first",
                "送信に失敗しました。\r\nRCPT TO: 530 5.7.0 Must issue a STARTTLS command first\r\n"
                "use SMTPSECURITY=starttls"}),
    [](const auto& info) { return std::string(info.param.Name); });

// An error the delivery raises before it connects is shown in the same box: here a login whose
// password is neither typed nor stored.
TEST_F(FileTest, ASendThatRaisesShowsItsMessageInTheFailureBox) {
    LoopbackSmtp server;
    std::string bytes = ExampleBytes("127.0.0.1");
    // Adding only SMTPUSER makes the delivery need a password that the file does not carry, and
    // the test gives none.
    bytes.insert(bytes.find("BODYTEXT=\r\n"), "SMTPUSER=report@example.jp\r\n");
    WriteBytes(Path("login.def"), bytes);
    prompts.OpenFileName = Path("login.def");
    // Loading the file into the window sets the login user, so the save below writes the user back
    // out and the send tries to log in.
    QTest::mouseClick(form->btnLoadFromFile, Qt::LeftButton);
    ASSERT_TRUE(prompts.Boxes.empty()) << prompts.Boxes[0].Text.toStdString();
    form->edtSMTPPort->setValue(server.Port());
    prompts.SaveFileName = Path("login.def");
    prompts.Answers = {true};
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    ASSERT_EQ(prompts.Boxes.size(), 2u);
    EXPECT_EQ(prompts.Boxes[1].Title, QStringLiteral("エラー"));
    // The message names user@host:port. The port is the loopback port that was set after loading,
    // substituted through arg.
    EXPECT_EQ(prompts.Boxes[1].Text,
              QStringLiteral("送信に失敗しました。\r\nパスワードが見つかりません (report@example.jp@127.0.0.1:%1): "
                             "パスワード欄が空、キーリングに項目なし、/nonexistent/netrc を読めない。")
                  .arg(server.Port()));
    // Nothing reached the server, because the error is raised before the delivery connects.
    EXPECT_TRUE(server.Commands.empty());
}

// A socket that cannot be opened at all raises too: no connection, so the server hint follows.
TEST_F(FileTest, AnAddressThatCannotBeOpenedShowsTheSocketErrorAndTheServerHint) {
    FillSavable();
    // 999 is above 255, so this is not an IPv4 address and no socket can be opened for it.
    Retype(form->edtSMTPServer, QStringLiteral("999.1.1.1"));
    prompts.SaveFileName = Path("address.def");
    prompts.Answers = {true};
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    ASSERT_EQ(prompts.Boxes.size(), 2u);
    EXPECT_EQ(prompts.Boxes[1].Title, QStringLiteral("エラー"));
    EXPECT_EQ(prompts.Boxes[1].Text,
              QStringLiteral("送信に失敗しました。\r\nソケットエラー：アドレス «999.1.1.1» は正しくありません\r\n") +
                  ConnectionHint);
    EXPECT_TRUE(form->acnSaveToFile->isEnabled());
}

TEST_F(FileTest, AClosedPortShowsTheConnectErrorAndTheServerAndFirewallHint) {
    quint16 closedPort = 0;
    {
        // Port 0 makes the system pick a free port. The listener closes when this block ends, so a
        // connect to that port is refused.
        QTcpServer taken;  // a port that was free a moment ago and has no listener now
        ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
        closedPort = taken.serverPort();
    }
    FillSavable();
    form->edtSMTPPort->setValue(closedPort);
    prompts.SaveFileName = Path("closed.def");
    prompts.Answers = {true};
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    ASSERT_EQ(prompts.Boxes.size(), 2u);
    const QString text = prompts.Boxes[1].Text;
    EXPECT_EQ(prompts.Boxes[1].Title, QStringLiteral("エラー"));
    // Only the start and the end are fixed, because the connect error text in between comes from
    // the system.
    EXPECT_TRUE(text.startsWith(QStringLiteral("送信に失敗しました。\r\ngreeting: connect error: "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n") + ConnectionHint)) << text.toStdString();
    EXPECT_TRUE(form->acnSaveToFile->isEnabled());
}

// The title names the file the entries came from or went to, and goes back with Clear.
TEST_F(FileTest, TheTitleNamesTheLoadedOrSavedFile) {
    // The plain title, shown whenever the entries are not tied to a file.
    const QString plain = QStringLiteral("簡易メール送信ツール - タルヴェル");
    EXPECT_EQ(form->windowTitle(), plain);
    // TARVELLE_SOURCE_DIR is joined to the literal at compile time, so the sample file is read
    // from the source tree.
    prompts.OpenFileName = QStringLiteral(TARVELLE_SOURCE_DIR "/examples/sample.def");
    QTest::mouseClick(form->btnLoadFromFile, Qt::LeftButton);
    ASSERT_TRUE(prompts.Boxes.empty()) << prompts.Boxes[0].Text.toStdString();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("sample.def - ") + plain);

    // A file that does not load leaves entries and title as they were.
    prompts.OpenFileName = Path("missing.def");
    QTest::mouseClick(form->btnLoadFromFile, Qt::LeftButton);
    EXPECT_EQ(prompts.Boxes.size(), 1u);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("sample.def - ") + plain);

    // Only the file name goes into the title, not the directory, and Japanese names show as they
    // are.
    prompts.SaveFileName = Path("月次報告.def");
    prompts.Answers = {false};
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    ASSERT_TRUE(QFile::exists(Path("月次報告.def")));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("月次報告.def - ") + plain);

    // Clear drops the file name from the title along with the entries.
    QTest::mouseClick(form->btnClear, Qt::LeftButton);
    EXPECT_EQ(form->windowTitle(), plain);

    // After Clear, entries typed by hand and then saved take the new file's name.
    FillSavable();
    prompts.SaveFileName = Path("typed.def");
    prompts.Answers = {false};
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("typed.def - ") + plain);
}

// Entries typed before the load must be replaced, not merged. For example, TO ends with exactly
// the sample's two rows.
TEST_F(FileTest, LoadRestoresEverythingAndSavesTheSameBytes) {
    const QString sample = QStringLiteral(TARVELLE_SOURCE_DIR "/examples/sample.def");
    FillSavable();
    prompts.OpenFileName = sample;
    QTest::mouseClick(form->btnLoadFromFile, Qt::LeftButton);
    ASSERT_TRUE(prompts.Boxes.empty()) << prompts.Boxes[0].Text.toStdString();
    ASSERT_EQ(form->memTO->Count(), 2);
    EXPECT_EQ(form->memTO->MailName(0), QStringLiteral("佐藤 花子"));
    EXPECT_EQ(form->memTO->MailAddress(0), QStringLiteral("hanako@example.jp"));
    // A row saved without a name loads with an empty name, and the address alone is kept.
    EXPECT_EQ(form->memTO->MailName(1), QString());
    EXPECT_EQ(form->memTO->MailAddress(1), QStringLiteral("report@example.jp"));
    // After a load the TO grid's current row is the first one.
    EXPECT_EQ(CurrentRow(form->grdTO), 0);
    ASSERT_EQ(form->memCC->Count(), 1);
    EXPECT_EQ(form->memCC->MailName(0), QStringLiteral("運用チーム"));
    EXPECT_EQ(form->edtFromName->text(), QStringLiteral("山田 太郎"));
    EXPECT_EQ(form->edtFromAddress->text(), QStringLiteral("taro@example.jp"));
    EXPECT_EQ(form->edtSubject->text(), QStringLiteral("月次報告：サーバー稼働状況（１２月）"));
    EXPECT_EQ(form->edtSMTPServer->text(), QStringLiteral("localhost"));
    EXPECT_EQ(form->edtSMTPPort->value(), 25);
    EXPECT_TRUE(form->memBodyText->toPlainText().startsWith(QStringLiteral("佐藤様\n\nいつもお世話になっております。㈱タルヴェル")));

    prompts.SaveFileName = Path("again.def");
    prompts.Answers = {false};
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    // Loading and saving again without changes gives the same bytes, which covers encoding, line
    // ends and row order.
    EXPECT_EQ(ReadBytes(Path("again.def")), ReadBytes(sample));
}

// A loaded file's connection settings show in their fields (the details opened), go back to the
// file through a save as they were, and go with Clear.
TEST_F(FileTest, ConnectionSettingsOfALoadedFileSurviveASaveAndGoWithClear) {
    const std::string bytes = ExampleBytes("mail.example.jp");
    // Inserts six connection lines before BODYTEXT=. The saved file must keep them at this
    // position.
    const std::string withSetting = [&] {
        std::string text = bytes;
        text.insert(text.find("BODYTEXT=\r\n"),
                    "SMTPSECURITY=starttls\r\nSMTPCAFILE=certs/ca.pem\r\nSMTPFINGERPRINT=sha256:"
                    "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF\r\n"
                    "SMTPUSER=report@example.jp\r\nSMTPAUTH=LOGIN\r\n"
                    "SMTPHELO=relay.example.jp\r\n");
        return text;
    }();
    WriteBytes(Path("helo.def"), withSetting);
    prompts.OpenFileName = Path("helo.def");
    QTest::mouseClick(form->btnLoadFromFile, Qt::LeftButton);
    ASSERT_TRUE(prompts.Boxes.empty()) << prompts.Boxes[0].Text.toStdString();
    // TServerEntries lists the settings in its own order: security, user, auth, CA file,
    // fingerprint, HELO. That order is not the order of the file's lines.
    const tvl::TServerEntries shown = form->pnlServerLogin->Entries();
    EXPECT_EQ(shown, (tvl::TServerEntries{"starttls", "report@example.jp", "LOGIN", "certs/ca.pem",
                                          "sha256:00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF",
                                          "relay.example.jp"}));
    // The stored value "starttls" shows in the combo box as "STARTTLS".
    EXPECT_EQ(form->pnlServerLogin->cmbSecurity->currentText(), QStringLiteral("STARTTLS"));
    // Loaded connection settings open the details panel so that they can be seen.
    EXPECT_TRUE(form->pnlServerLogin->pnlDetails->isVisible());

    prompts.SaveFileName = Path("kept.def");
    prompts.Answers = {false};
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    EXPECT_EQ(ReadBytes(Path("kept.def")), withSetting);

    // After Clear, the same typed entries save without any connection line and the panel's entries
    // are empty. Cleared settings do not come back from the earlier load.
    QTest::mouseClick(form->btnClear, Qt::LeftButton);
    FillExample(QStringLiteral("mail.example.jp"));
    prompts.SaveFileName = Path("cleared.def");
    prompts.Answers = {false};
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    EXPECT_EQ(ReadBytes(Path("cleared.def")), bytes);
    EXPECT_EQ(form->pnlServerLogin->Entries(), tvl::TServerEntries{});
}

// BCC= rows show in the Bcc list and go back to the file as they were, ATTACH= beside them.
TEST_F(FileTest, BccRowsOfALoadedFileShowInTheirListAndSaveBackUnchanged) {
    std::string file = ExampleBytes("mail.example.jp");
    // The BCC line is converted to Windows-31J like the rest of the file, because its name is
    // Japanese. ATTACH= is plain ASCII and needs no conversion.
    file.insert(file.find("FROM="), klv::Windows31JFromUtf8("BCC=監査<audit@example.jp>,<archive@example.jp>\r\n"));
    file.insert(file.find("BODYTEXT="), "ATTACH=report.pdf\r\n");
    WriteBytes(Path("bcc.def"), file);
    prompts.OpenFileName = Path("bcc.def");
    QTest::mouseClick(form->btnLoadFromFile, Qt::LeftButton);
    ASSERT_TRUE(prompts.Boxes.empty()) << prompts.Boxes[0].Text.toStdString();
    ASSERT_EQ(form->memBCC->Count(), 2);
    EXPECT_EQ(form->memBCC->MailName(0), QStringLiteral("監査"));
    EXPECT_EQ(form->memBCC->MailAddress(0), QStringLiteral("audit@example.jp"));
    EXPECT_EQ(form->memBCC->MailName(1), QString());
    EXPECT_EQ(form->memBCC->MailAddress(1), QStringLiteral("archive@example.jp"));
    // The BCC grid's current row is the first after a load, which is the row the delete below
    // removes.
    EXPECT_EQ(CurrentRow(form->grdBCC), 0);
    EXPECT_EQ(form->memCC->Count(), 1);

    prompts.SaveFileName = Path("kept.def");
    prompts.Answers = {false};
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    EXPECT_EQ(ReadBytes(Path("kept.def")), file);

    // A row removed from the list leaves the file.
    prompts.Answers = {true};
    QTest::mouseClick(form->btnBCCDelete, Qt::LeftButton);
    prompts.SaveFileName = Path("one.def");
    prompts.Answers = {false};
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    std::string one = file;
    // Replaces the whole BCC line, from "BCC=" up to "FROM=", with the single remaining row.
    one.replace(one.find("BCC="), one.find("FROM=") - one.find("BCC="), "BCC=<archive@example.jp>\r\n");
    EXPECT_EQ(ReadBytes(Path("one.def")), one);
}

TEST_F(FileTest, ABccRowGoesToTheEnvelopeAndNotIntoTheMessage) {
    LoopbackSmtp server;
    FillExample(QStringLiteral("127.0.0.1"));
    AddRow(form->btnBCCAdd, QStringLiteral("監査"), QStringLiteral("audit@example.jp"));
    form->edtSMTPPort->setValue(server.Port());
    prompts.SaveFileName = Path("bcc.def");
    prompts.Answers = {true};
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);

    ASSERT_EQ(prompts.Texts().size(), 2);
    EXPECT_EQ(prompts.Texts()[1], QStringLiteral("送信しました。"));
    // The BCC address appears only as an envelope recipient. The data below has neither its
    // address nor a Bcc header.
    EXPECT_NE(server.Commands.find("\r\nRCPT TO:<audit@example.jp>\r\n"), std::string::npos) << server.Commands;
    EXPECT_NE(server.Commands.find("\r\nRCPT TO:<ops@example.jp>\r\n"), std::string::npos);
    EXPECT_EQ(server.Data.find("audit@example.jp"), std::string::npos) << server.Data;
    EXPECT_EQ(server.Data.find("Bcc:"), std::string::npos);
    std::string expected = ExampleBytes("127.0.0.1");
    const auto port = std::to_string(server.Port());
    // ExampleBytes fixes port 2525, which is replaced with the loopback port that was actually
    // saved.
    expected.replace(expected.find("2525"), 4, port);
    // The BCC line is saved just before FROM=, which is where the loaded-file test also expects
    // it.
    expected.insert(expected.find("FROM="), klv::Windows31JFromUtf8("BCC=監査<audit@example.jp>\r\n"));
    EXPECT_EQ(ReadBytes(Path("bcc.def")), expected);
}

TEST_F(FileTest, LoadKeepsLongTextsWholeAndTheDialogShowsThem) {
    // For example, 40000 characters is above QLineEdit's default maxLength of 32767, so the
    // subject is only whole if the field's limit was raised.
    const std::string longName(60, 'n');  // above the dialog's 50 bytes
    const std::string longSubject(40000, 's');  // above QLineEdit's default length
    WriteBytes(Path("long.def"), "SMTP=h:25\r\nTO=" + longName + "<a@example.jp>\r\nSUBJECT=" + longSubject +
                                     "\r\nBODYTEXT=\r\nb\r\n");
    prompts.OpenFileName = Path("long.def");
    QTest::mouseClick(form->btnLoadFromFile, Qt::LeftButton);
    ASSERT_TRUE(prompts.Boxes.empty());
    EXPECT_EQ(form->memTO->MailName(0).toStdString(), longName);
    EXPECT_EQ(form->edtSubject->text().toStdString(), longSubject);
    QString shown;
    // The handler is set up before the click that opens the edit dialog. It reads the name the
    // dialog shows and presses OK.
    apptest::WhenModal<tvl::T_EditMailAddress>([&](tvl::T_EditMailAddress& d) {
        shown = d.edtMailName->text();
        QTest::mouseClick(d.btnOK, Qt::LeftButton);
    });
    QTest::mouseClick(form->btnTOEdit, Qt::LeftButton);
    EXPECT_EQ(shown.toStdString(), longName);
    // Pressing OK with the name untouched writes back all 60 characters, not a copy cut to the
    // dialog's limit.
    EXPECT_EQ(form->memTO->MailName(0).toStdString(), longName);
}

// The characters of a UTF-8 file, those without a Windows-31J form among them.
const std::string kUtf8File =
    "SMTP=127.0.0.1:2525\r\n"
    "TO=\"山田 太郎<a@example.jp>\",é😀<b@example.jp>\r\n"
    "CC=한국<c@example.jp>\r\n"
    "FROM=\"𠮷野\"<d@example.jp>\r\n"
    "SUBJECT=件名 é😀𠮷한\r\n"
    "BODYTEXT=\r\n"
    "本文　😀\r\n\r\n한국어\r\n";

// Searches from the start each time and removes the CR of every CRLF, so "a\r\nb\r\n" becomes
// "a\nb\n". A CR that is not followed by LF stays.
std::string WithLfOnly(std::string text) {
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
}

// file is what gets loaded and saved is what the save must write back. The two differ only when
// line ends are changed.
struct Utf8Case {
    const char* name;
    std::string file;
    std::string saved;
    friend void PrintTo(const Utf8Case& row, std::ostream* os) { *os << row.name; }
};

class Utf8FileRoundTrip : public FileTest, public testing::WithParamInterface<Utf8Case> {};

// é, emoji, 𠮷 (a surrogate pair in QString) and Hangul have no Windows-31J form. They reach the
// fields only because the file is read as UTF-8.
TEST_P(Utf8FileRoundTrip, ShowsEveryCharacterAndSavesTheFileBackInUtf8) {
    WriteBytes(Path("in.def"), GetParam().file);
    prompts.OpenFileName = Path("in.def");
    QTest::mouseClick(form->btnLoadFromFile, Qt::LeftButton);
    ASSERT_TRUE(prompts.Boxes.empty()) << prompts.Boxes[0].Text.toStdString();
    ASSERT_EQ(form->memTO->Count(), 2);
    EXPECT_EQ(form->memTO->MailName(1), QStringLiteral("é😀"));
    EXPECT_EQ(form->memCC->MailName(0), QStringLiteral("한국"));
    EXPECT_EQ(form->edtFromName->text(), QStringLiteral("𠮷野"));
    EXPECT_EQ(form->edtSubject->text(), QStringLiteral("件名 é😀𠮷한"));
    // CRLF becomes "\n" in the body, and the final line end is not part of the text.
    EXPECT_EQ(form->memBodyText->toPlainText(), QStringLiteral("本文　😀\n\n한국어"));

    prompts.SaveFileName = Path("out.def");
    prompts.Answers = {false};
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    EXPECT_EQ(prompts.Boxes.size(), 1u);
    EXPECT_EQ(ReadBytes(Path("out.def")), GetParam().saved);
}

// Covers a CRLF file, an LF-only file saved back with CRLF, and a byte order mark that stays on
// the saved file.
INSTANTIATE_TEST_SUITE_P(
    Files, Utf8FileRoundTrip,
    testing::Values(Utf8Case{"CrLf", kUtf8File, kUtf8File},
                    Utf8Case{"LfOnlyGetsCrLf", WithLfOnly(kUtf8File), kUtf8File},
                    Utf8Case{"ByteOrderMarkKept", "\xEF\xBB\xBF" + kUtf8File, "\xEF\xBB\xBF" + kUtf8File}),
    [](const auto& info) { return std::string(info.param.name); });

// The entries of a UTF-8 file take any character; cleared entries are Windows-31J again.
TEST_F(FileTest, AUtf8FileTakesCharactersWithoutAWindows31JFormUntilCleared) {
    WriteBytes(Path("in.def"), kUtf8File);
    prompts.OpenFileName = Path("in.def");
    QTest::mouseClick(form->btnLoadFromFile, Qt::LeftButton);
    // Both added entries are outside Windows-31J, and saving them succeeds because the loaded file
    // set UTF-8.
    AddRow(form->btnCCAdd, QStringLiteral("😀𠮷"), QStringLiteral("e@example.jp"));
    Retype(form->edtSubject, QStringLiteral("한😀"));
    prompts.SaveFileName = Path("out.def");
    prompts.Answers = {false};
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    ASSERT_EQ(prompts.Texts(), QStringList{QStringLiteral("保存しました。\r\n今すぐにメールを送信しますか？")});
    const std::string saved = ReadBytes(Path("out.def"));
    EXPECT_NE(saved.find("\r\nCC=한국<c@example.jp>,😀𠮷<e@example.jp>\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\r\nSUBJECT=한😀\r\n"), std::string::npos) << saved;

    // Clear brings back Windows-31J. The same subject now stops the save with a box that names the
    // character's code point, and no file is written.
    QTest::mouseClick(form->btnClear, Qt::LeftButton);
    FillSavable();
    Retype(form->edtSubject, QStringLiteral("한😀"));
    // Clears the earlier boxes, so the count below covers only the refused save.
    prompts.Boxes.clear();
    prompts.SaveFileName = Path("new.def");
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    ASSERT_EQ(prompts.Boxes.size(), 1u);
    EXPECT_TRUE(prompts.Boxes[0].Text.contains(QStringLiteral("U+D55C"))) << prompts.Boxes[0].Text.toStdString();
    EXPECT_FALSE(QFile::exists(Path("new.def")));
}

// 纊 and ∵ have two Windows-31J codes each (ED40/FA5C, 879A/81E6): each is saved as it was read.
TEST_F(FileTest, AWindows31JFileSavesBackByteForByte) {
    // The TO, FROM, SUBJECT and body lines mix both codes of each character given above. The
    // subject check shows that the two codes of ∵ load as the same character, so only a
    // byte-for-byte save can show that each code was kept.
    const std::string file =
        "SMTP=127.0.0.1:25\r\nTO=\xED\x40<a@example.jp>,\"\xFA\x5C \x81\x40<b@example.jp>\"\r\n"
        "CC=\r\nFROM=\"\x87\x9A\x87\x9A\"<c@example.jp>\r\nSUBJECT=\x81\xE6\x87\x9A\xC5\xB6\r\n"
        "BODYTEXT=\r\n\xFA\x5C\xED\x40\r\n\x81\xE6\r\n";
    WriteBytes(Path("in.def"), file);
    prompts.OpenFileName = Path("in.def");
    QTest::mouseClick(form->btnLoadFromFile, Qt::LeftButton);
    ASSERT_TRUE(prompts.Boxes.empty()) << prompts.Boxes[0].Text.toStdString();
    EXPECT_EQ(form->edtSubject->text(), QStringLiteral("∵∵ﾅｶ"));
    prompts.SaveFileName = Path("out.def");
    prompts.Answers = {false};
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    EXPECT_EQ(ReadBytes(Path("out.def")), file);
}

// ﾅｶ is C5 B6 in Windows-31J, which is also well-formed UTF-8: entries whose file would be all
// such bytes are saved in UTF-8 with a byte order mark, and the window goes on in UTF-8.
TEST_F(FileTest, EntriesThatWouldReadBackAsUtf8AreSavedAsUtf8WithAByteOrderMark) {
    // No port is set, so 25 is saved. The From name is left empty, which saves as FROM="".
    AddRow(form->btnTOAdd, QStringLiteral("Taro"), QStringLiteral("a@example.jp"));
    Retype(form->edtFromAddress, QStringLiteral("taro@example.jp"));
    Retype(form->edtSubject, QStringLiteral("ﾅｶ"));
    form->memBodyText->setPlainText(QStringLiteral("ﾅｶ"));
    Retype(form->edtSMTPServer, QStringLiteral("127.0.0.1"));
    prompts.SaveFileName = Path("out.def");
    // Two Nos, one for each save's send question.
    prompts.Answers = {false, false};
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    const std::string head = "\xEF\xBB\xBFSMTP=127.0.0.1:25\r\nTO=Taro<a@example.jp>\r\nCC=\r\n"
                             "FROM=\"\"<taro@example.jp>\r\nSUBJECT=";
    EXPECT_EQ(ReadBytes(Path("out.def")), head + "ﾅｶ\r\nBODYTEXT=\r\nﾅｶ\r\n");

    // The window is in UTF-8 after the first save, so the emoji is accepted. The two boxes are
    // both save confirmations and neither is an error.
    Retype(form->edtSubject, QStringLiteral("ﾅｶ😀"));
    QTest::mouseClick(form->btnSaveToFile, Qt::LeftButton);
    EXPECT_EQ(prompts.Boxes.size(), 2u) << prompts.Boxes.back().Text.toStdString();
    EXPECT_EQ(ReadBytes(Path("out.def")), head + "ﾅｶ😀\r\nBODYTEXT=\r\nﾅｶ\r\n");
}

// bytes is written as the file unless it is null. textPart is a substring the error box must
// contain.
struct BadFile {
    const char* name;
    const char* bytes;  // nullptr: no file at all
    const char* textPart;
    friend void PrintTo(const BadFile& row, std::ostream* os) { *os << row.name; }
};

class LoadRefuses : public FileTest, public testing::WithParamInterface<BadFile> {};

TEST_P(LoadRefuses, WithTheApplicationBoxAndKeepsTheEntries) {
    FillSavable();
    // Port 587 differs from every port in the bad files, so an unchanged 587 shows that the
    // refused load did not change the entries.
    form->edtSMTPPort->setValue(587);
    const QString path = Path("bad.def");
    if (GetParam().bytes) WriteBytes(path, GetParam().bytes);
    prompts.OpenFileName = path;
    QTest::mouseClick(form->btnLoadFromFile, Qt::LeftButton);
    ASSERT_EQ(prompts.Boxes.size(), 1u);
    const tvl::TMessageBox& box = prompts.Boxes[0];
    EXPECT_EQ(box.Title, QStringLiteral("タルヴェル"));
    EXPECT_EQ(box.Kind, tvl::TBoxKind::Error);
    EXPECT_TRUE(box.Text.contains(QString::fromUtf8(GetParam().textPart))) << box.Text.toStdString();
    // The box ends a message with "." unless it ends in a character below it, as the
    // port's «(SMTP=host:port)» does.
    EXPECT_TRUE(box.Text.endsWith(u'.') || box.Text.endsWith(u')')) << box.Text.toStdString();
    EXPECT_EQ(form->memTO->Count(), 1);
    EXPECT_EQ(form->memTO->MailName(0), QStringLiteral("Taro"));
    EXPECT_EQ(form->edtSMTPServer->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(form->edtSMTPPort->value(), 587);
    EXPECT_EQ(form->memBodyText->toPlainText(), QStringLiteral("本文"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadRefuses,
    testing::Values(
        BadFile{"Missing", nullptr, " は開けません"},
        BadFile{"PortNotANumber", "TO=<x@example.jp>\r\nSMTP=mail.example.jp:smtp\r\n", "SMTP=: \"smtp\" is not a port number"},
        BadFile{"PortAboveRange", "SMTP=mail.example.jp:70000\r\nTO=<x@example.jp>\r\n", "70000"},
        BadFile{"PortZero", "SMTP=mail.example.jp:0\r\nTO=<x@example.jp>\r\n", "SMTP ポート番号 0 は"},
        BadFile{"NoSmtpLine", "TO=<x@example.jp>\r\n", "SMTP ポート番号 0 は"},
        BadFile{"NeitherWindows31JNorUtf8", "SMTP=h:25\r\nSUBJECT=\x81\x20\r\n",
                ":2: 9 バイト目の 0x81 は Windows-31J の文字にも UTF-8 の文字にもなりません"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
