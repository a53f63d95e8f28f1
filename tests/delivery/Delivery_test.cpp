/*
 * Drives TDelivery::Send against a scripted FakeSmtpServer and checks three things: the SMTP
 * commands the client sent, the failure Send records, and the progress, data-end and secret-lookup
 * callbacks. The DeliveryTest fixture builds a definition with one To address and two Cc
 * addresses, one of which repeats another in a different case. It also sets options with a short
 * time unit and an OnDialogue hook that records each client line. Each test moves its options into
 * a TDelivery, so every callback must be set before construction. Tests that must prove nothing
 * connected listen on a bare QTcpServer, process pending events, and then check that no connection
 * is waiting.
 */
#include "delivery/Delivery.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>
#include <chrono>
#include <string>
#include <vector>

#include "support/Exceptions.h"
#include "tests/mail/MessageFixtures.h"
#include "tests/mail/smtp/FakeSmtpServer.h"

namespace {

using namespace std::chrono_literals;
using namespace smtptest;
using ruzo::TSmtpCause;
namespace SmtpStep = ruzo::SmtpStep;
using Lines = std::vector<std::string>;

// A server that accepts everything: greeting, EHLO, MAIL FROM, `recipients` RCPT TO, DATA,
// QUIT.
Script Accepting(int recipients) {
    Script script{S("220 fake ready\r\n"), C(), S("250 hello\r\n"), C(), S("250 sender ok\r\n")};
    // Each recipient adds one client command and its 250 reply, so the count must equal the
    // distinct recipients Send will use, or the script falls out of step with the client.
    for (int i = 0; i < recipients; ++i) script = script + Script{C(), S("250 rcpt ok\r\n")};
    return script + Script{C(), S("354 go ahead\r\n"), D(), S("250 queued\r\n"), C(), S("221 bye\r\n")};
}

class DeliveryTest : public testing::Test {
protected:
    DeliveryTest() {
        EnsureApplication();
        data.FSMTPServer = "127.0.0.1";
        data.FFromAddress = "from@example.jp";
        data.FSubject = "Report";
        data.AddTo("", "b@example.jp");
        data.AddCc("", "a@example.jp");
        // Differs from the first Cc address only in case, so the pair is expected to give a single
        // RCPT TO.
        data.AddCc("", "B@EXAMPLE.JP");
        data.FBodyLines.add("body");
        // TimeOut counts TimeUnit steps: 20 steps of 50 ms give each wait one second.
        options.TimeOut = 20;
        options.TimeUnit = 50ms;
        options.Environment = ruzo_test::FixedEnvironment();
        // Only client lines are kept, so commands lists exactly what Send issued, in order,
        // including the masked AUTH line.
        options.OnDialogue = [this](ruzo::TDialogueSide side, std::string_view line) {
            if (side == ruzo::TDialogueSide::Client) commands.emplace_back(line);
        };
    }

    tvl::TMailData data;
    tvl::TDeliveryOptions options;
    Lines commands;
};

TEST_F(DeliveryTest, DeliversToEachDistinctRecipientOnceAndReportsProgress) {
    FakeSmtpServer server(Accepting(2));
    data.FSMTPPort = server.Port();
    // Progress is told for data larger than one chunk (102400 bytes).
    for (int i = 0; i < 1100; ++i) data.FBodyLines.add(std::string(98, 'x'));
    std::int64_t lastTotal = 0, lastCurrent = 0;
    options.OnProgress = [&](QObject*, std::int64_t total, std::int64_t current) {
        lastTotal = total;
        lastCurrent = current;
    };
    tvl::TDelivery delivery(std::move(options));
    ASSERT_TRUE(delivery.Send(data)) << delivery.LastFailure().Describe();
    EXPECT_FALSE(delivery.LastFailure().Failed());
    // Seven commands are expected, because the message lines are not recorded as commands and only
    // the closing dot line appears.
    ASSERT_EQ(commands.size(), 7u);
    EXPECT_TRUE(commands[0].starts_with("EHLO ")) << commands[0];
    EXPECT_EQ(commands[1], "MAIL FROM:<from@example.jp>");
    // The three addresses reduce to two RCPT TO commands, issued in sorted order.
    EXPECT_EQ(commands[2], "RCPT TO:<a@example.jp>");
    EXPECT_EQ(commands[3], "RCPT TO:<b@example.jp>");
    EXPECT_EQ(commands[4], "DATA");
    EXPECT_EQ(commands[5], ".");
    EXPECT_EQ(commands[6], "QUIT");
    // The total includes the header as well as the 110000 body bytes, hence strictly greater; the
    // last report must show everything sent.
    EXPECT_GT(lastTotal, 110000);
    EXPECT_EQ(lastCurrent, lastTotal);
    const std::string& received = server.Received();
    // The Message-ID is expected to begin with the fixed clock's time written as digits.
    EXPECT_NE(received.find("\r\nMessage-ID: <20261209162200."), std::string::npos) << received;
    EXPECT_NE(received.find("\r\n\r\nbody\r\n"), std::string::npos);
    // The last body line must be followed directly by the end-of-data line and QUIT, so nothing
    // was appended after the body.
    EXPECT_TRUE(received.ends_with(std::string(98, 'x') + "\r\n.\r\nQUIT\r\n"));
}

// With no To or Cc, Send still greets with EHLO, then fails as a Refusal without MAIL FROM and
// ends with QUIT.
TEST_F(DeliveryTest, NoRecipientsIsARefusalBeforeMailFrom) {
    FakeSmtpServer server(Accepting(0));
    data.FSMTPPort = server.Port();
    data.ClearTo();
    data.ClearCc();
    tvl::TDelivery delivery(std::move(options));
    EXPECT_FALSE(delivery.Send(data));
    EXPECT_EQ(delivery.LastFailure().Cause, TSmtpCause::Refusal);
    EXPECT_EQ(delivery.LastFailure().Describe(), "SMTP: No recipients to send message");
    EXPECT_EQ(commands.size(), 2u) << "EHLO and QUIT only";
    EXPECT_EQ(commands.back(), "QUIT");
}

// A 550 to EHLO is not retried with HELO, unlike the 502 in the next test; the reply line is kept
// without its CRLF.
TEST_F(DeliveryTest, EhloRefusedFailsThereAndQuits) {
    FakeSmtpServer server({S("220 ready\r\n"), C(), S("550 5.7.1 not you\r\n"), C(), S("221 bye\r\n")});
    data.FSMTPPort = server.Port();
    tvl::TDelivery delivery(std::move(options));
    EXPECT_FALSE(delivery.Send(data));
    EXPECT_EQ(delivery.LastFailure().Step, SmtpStep::Ehlo);
    EXPECT_EQ(delivery.LastFailure().ReplyLine, "550 5.7.1 not you");
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_TRUE(commands[0].starts_with("EHLO ")) << commands[0];
    EXPECT_EQ(commands[1], "QUIT");
}

// The 502 makes Send fall back to HELO with the same configured name; the 550 to HELO ends the
// attempt, and QUIT follows.
TEST_F(DeliveryTest, SmtpHeloNamesTheClientInEhloAndHelo) {
    FakeSmtpServer server({S("220 ready\r\n"), C(), S("502 no EHLO here\r\n"), C(),
                           S("550 not you\r\n"), C(), S("221 bye\r\n")});
    data.FSMTPPort = server.Port();
    data.FSettings.Helo = "relay.example.jp";
    tvl::TDelivery delivery(std::move(options));
    EXPECT_FALSE(delivery.Send(data));
    EXPECT_EQ(commands, (Lines{"EHLO relay.example.jp", "HELO relay.example.jp", "QUIT"}));
}

// The name carries CRLF and a further command, so it must be rejected with EConvertError before a
// socket opens; processEvents gives any stray connection time to reach the listener before the
// check.
TEST_F(DeliveryTest, SmtpHeloThatEhloCannotCarryIsRefusedBeforeAnythingConnects) {
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    data.FSMTPPort = listener.serverPort();
    data.FSettings.Helo = "relay.example.jp\r\nRCPT TO:<x@example.jp>";
    tvl::TDelivery delivery(std::move(options));
    try {
        delivery.Send(data);
        FAIL() << "no exception";
    } catch (const klv::EConvertError& e) {
        EXPECT_STREQ(e.what(), "SMTPHELO=: \"relay.example.jp\\r\\nRCPT TO:<x@example.jp>\" is not a "
                               "host name or an address literal");
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(listener.hasPendingConnections());
    EXPECT_TRUE(commands.empty());
}

// SMTPSECURITY=none lets the login go over the scripted peer, which speaks no TLS. The user is
// looked up and sent as UTF-8 whatever the record's encoding.
TEST_F(DeliveryTest, SmtpUserLogsInWithTheSecretFoundForUserServerAndPort) {
    struct Case {
        klv::TTextEncoding Encoding;
        std::string User;  // in the record's encoding
        std::string Utf8User;
    };
    // Each row pairs the user as stored in the record's encoding with the UTF-8 form that the
    // lookup and the AUTH line must show.
    const Case cases[] = {
        {klv::TTextEncoding::Windows31J, "report@example.jp", "report@example.jp"},
        {klv::TTextEncoding::Windows31J, "\x95\xf1\x8d\x90", "報告"},
        {klv::TTextEncoding::Utf8, "報告", "報告"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Utf8User);
        // The server offers PLAIN and LOGIN and accepts the first auth command with 235; with no
        // Auth set, the expected command below is AUTH PLAIN.
        FakeSmtpServer server(Script{S("220 ready\r\n"), C(), S("250-mx\r\n250 AUTH PLAIN LOGIN\r\n"),
                                     C(), S("235 2.7.0 accepted\r\n"), C(), S("250 sender ok\r\n")} +
                              Script{C(), S("250 ok\r\n"), C(), S("250 ok\r\n"), C(), S("354 go\r\n"),
                                     D(), S("250 queued\r\n"), C(), S("221 bye\r\n")});
        tvl::TMailData record = data;
        record.FEncoding = c.Encoding;
        record.FSMTPPort = server.Port();
        record.FSettings.User = c.User;
        record.FSettings.Security = "none";
        std::vector<std::string> asked;
        // The options are copied rather than moved, because the loop needs the fixture's options
        // again for the next case.
        tvl::TDeliveryOptions lookup = options;
        lookup.FindSecret = [&](const std::string& user, const std::string& host, int port) {
            asked.push_back(user + "@" + host + ":" + std::to_string(port));
            return tvl::TLoginSecret{klv::TSecret(std::string("pw")), "the keyring"};
        };
        commands.clear();
        tvl::TDelivery delivery(std::move(lookup));
        EXPECT_TRUE(delivery.Send(record)) << delivery.LastFailure().Describe();
        // The lookup is asked exactly once, with the UTF-8 user, the host as configured and the
        // scripted port.
        EXPECT_EQ(asked, Lines{c.Utf8User + "@127.0.0.1:" + std::to_string(server.Port())});
        // The AUTH PLAIN payload is NUL, user, NUL, secret, encoded in base64; it is rebuilt here
        // the same way to find it in the bytes the server received.
        const std::string plain = std::string(1, '\0') + c.Utf8User + '\0' + "pw";
        const std::string credentials = QByteArray::fromStdString(plain).toBase64().toStdString();
        EXPECT_NE(server.Received().find("AUTH PLAIN " + credentials + "\r\n"), std::string::npos)
            << server.Received();
        ASSERT_GE(commands.size(), 2u);
        // The server receives the real credentials, while the dialogue hook sees them masked.
        EXPECT_EQ(commands[1], "AUTH PLAIN <credentials hidden>");
    }
}

TEST_F(DeliveryTest, WithoutSmtpUserNoSecretIsLookedUp) {
    FakeSmtpServer server(Accepting(2));
    data.FSMTPPort = server.Port();
    bool asked = false;
    // The lookup is installed but must never run, because no SMTPUSER is set.
    options.FindSecret = [&](const std::string&, const std::string&, int) {
        asked = true;
        return tvl::TLoginSecret{};
    };
    tvl::TDelivery delivery(std::move(options));
    EXPECT_TRUE(delivery.Send(data)) << delivery.LastFailure().Describe();
    EXPECT_FALSE(asked);
}

// An Auth name that MechanismOf refuses throws EConvertError before the secret lookup and before
// any connection.
TEST_F(DeliveryTest, AMisspeltMechanismIsRefusedBeforeTheSecretIsLookedUp) {
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    data.FSMTPPort = listener.serverPort();
    data.FSettings.User = "u";
    data.FSettings.Auth = "PLAIN-TEXT";
    bool asked = false;
    options.FindSecret = [&](const std::string&, const std::string&, int) {
        asked = true;
        return tvl::TLoginSecret{};
    };
    tvl::TDelivery delivery(std::move(options));
    EXPECT_THROW(delivery.Send(data), klv::EConvertError);
    EXPECT_FALSE(asked);
    QCoreApplication::processEvents();
    EXPECT_FALSE(listener.hasPendingConnections());
}

// The window has no place to find a secret yet: a definition with a login is refused there
// before anything connects, never sent without its login.
TEST_F(DeliveryTest, ALoginWithoutAWayToFindItsSecretIsRefusedBeforeAnythingConnects) {
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    data.FSMTPPort = listener.serverPort();
    data.FSettings.User = "u";
    tvl::TDelivery delivery(std::move(options));
    EXPECT_THROW(delivery.Send(data), klv::ESecretError);
    QCoreApplication::processEvents();
    EXPECT_FALSE(listener.hasPendingConnections());
}

// The EHLO reply declares SIZE 100, below the message's size, so Send quits without MAIL FROM and
// reports TooLarge; only the tail of the text is fixed, since it begins with the message's own
// size.
TEST_F(DeliveryTest, MessageAboveTheSizeLimitSendsNoMailFromAndQuits) {
    FakeSmtpServer server({S("220 ready\r\n"), C(), S("250-mx\r\n250 SIZE 100\r\n"), C(),
                           S("221 bye\r\n")});
    data.FSMTPPort = server.Port();
    tvl::TDelivery delivery(std::move(options));
    EXPECT_FALSE(delivery.Send(data));
    EXPECT_EQ(delivery.LastFailure().Cause, TSmtpCause::TooLarge);
    EXPECT_TRUE(delivery.LastFailure().Describe().ends_with(
        " bytes is larger than the server's limit of 100 bytes"))
        << delivery.LastFailure().Describe();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1], "QUIT");
}

// The delivery's result is known before QUIT: a server that never answers it delays nothing
// beyond the QUIT wait and changes nothing.
TEST_F(DeliveryTest, UnansweredQuitKeepsTheDelivery) {
    // The script's last element is the 221 reply to QUIT; a 60-second pause takes its place.
    Script script = Accepting(2);
    script.back() = W(60000);
    FakeSmtpServer server(script);
    data.FSMTPPort = server.Port();
    tvl::TDelivery delivery(std::move(options));
    EXPECT_TRUE(delivery.Send(data)) << delivery.LastFailure().Describe();
    EXPECT_FALSE(delivery.LastFailure().Failed());
    EXPECT_EQ(commands.back(), "QUIT");
}

// TimeOut 2 at 50 ms allows 100 ms for the greeting; the 4 s bound only proves Send did not wait
// out the server's 5 s pause.
TEST_F(DeliveryTest, SilentServerTimesOutInTheGivenUnits) {
    FakeSmtpServer server({W(5000)});
    data.FSMTPPort = server.Port();
    options.TimeOut = 2;  // 100 ms
    tvl::TDelivery delivery(std::move(options));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(delivery.Send(data));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    EXPECT_EQ(delivery.LastFailure().Step, SmtpStep::Greeting);
    EXPECT_EQ(delivery.LastFailure().Cause, TSmtpCause::TimeOut);
}

// The server stops answering after the first RCPT TO; a cancel at 150 ms comes long before the 5 s
// timeout, so the failure is Cancelled at RcptTo, with no hint and no QUIT sent.
TEST_F(DeliveryTest, CancelDropsTheConnectionWithoutQuitAndTheMailIsNotSent) {
    FakeSmtpServer server({S("220 ready\r\n"), C(), S("250 hello\r\n"), C(), S("250 ok\r\n"), C(),
                           W(5000)});
    data.FSMTPPort = server.Port();
    options.TimeOut = 100;  // 5 s: far beyond the cancel
    bool dataEnded = false;
    options.OnDataEnd = [&] { dataEnded = true; };
    tvl::TDelivery delivery(std::move(options));
    // The single-shot timer can only fire while Send is waiting, since the test runs on one
    // thread.
    QTimer::singleShot(150, [&] { delivery.Cancel(); });
    EXPECT_FALSE(delivery.Send(data));
    EXPECT_EQ(delivery.LastFailure().Step, SmtpStep::RcptTo);
    EXPECT_EQ(delivery.LastFailure().Cause, TSmtpCause::Cancelled);
    EXPECT_TRUE(delivery.LastFailure().Hint.empty());
    EXPECT_FALSE(dataEnded);
    EXPECT_EQ(commands.back(), "RCPT TO:<a@example.jp>");
    EXPECT_EQ(server.Received().find("QUIT"), std::string::npos);
}

// A cancel while the secret is looked up (a keyring may let events through): nothing connects.
TEST_F(DeliveryTest, CancelWhileTheSecretIsLookedUpConnectsNothing) {
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    data.FSMTPPort = listener.serverPort();
    data.FSettings.User = "u";
    data.FSettings.Security = "none";
    // Set only after construction, because the lambda that uses it has to be moved into the
    // delivery first; the lookup then cancels from inside Send.
    tvl::TDelivery* target = nullptr;
    options.FindSecret = [&](const std::string&, const std::string&, int) {
        target->Cancel();
        return tvl::TLoginSecret{klv::TSecret(std::string("pw")), "the keyring"};
    };
    tvl::TDelivery delivery(std::move(options));
    target = &delivery;
    EXPECT_FALSE(delivery.Send(data));
    EXPECT_EQ(delivery.LastFailure().Cause, TSmtpCause::Cancelled);
    QCoreApplication::processEvents();
    EXPECT_FALSE(listener.hasPendingConnections());
    EXPECT_TRUE(commands.empty());
}

// Once the end-of-data line went out the server may hold the mail: a cancel then, or one
// outside Send, changes nothing, and the delivery ends as the server says.
TEST_F(DeliveryTest, CancelAfterTheEndOfDataLineOrOutsideSendIsIgnored) {
    Script script = Accepting(2);
    // end() - 3 points at the 250 reply to the data, so the 300 ms pause goes just before it and
    // after the end-of-data line.
    script.insert(script.end() - 3, W(300));  // the 250 after the data comes late
    FakeSmtpServer server(script);
    data.FSMTPPort = server.Port();
    tvl::TDelivery* target = nullptr;
    int dataEnds = 0;
    options.OnDataEnd = [&] {
        ++dataEnds;
        // The cancel is scheduled 50 ms after the end-of-data line, while the server still holds
        // back its 250 for 300 ms.
        QTimer::singleShot(50, [&] { target->Cancel(); });
    };
    tvl::TDelivery delivery(std::move(options));
    target = &delivery;
    // A cancel before Send starts must not carry over into it.
    delivery.Cancel();
    EXPECT_TRUE(delivery.Send(data)) << delivery.LastFailure().Describe();
    EXPECT_FALSE(delivery.LastFailure().Failed());
    EXPECT_EQ(dataEnds, 1);
    EXPECT_EQ(commands.back(), "QUIT");
    EXPECT_TRUE(server.Received().ends_with("\r\n.\r\nQUIT\r\n"));
}

// With no server name, Send fails before connecting, which is why no server or port is set up
// here.
TEST_F(DeliveryTest, NoServerNamedIsARefusal) {
    data.FSMTPServer.clear();
    tvl::TDelivery delivery(std::move(options));
    EXPECT_FALSE(delivery.Send(data));
    EXPECT_EQ(delivery.LastFailure().Describe(), "SMTP: Host unassigned");
}

}  // namespace
