/*
 * Drives TSMTPClient against a scripted FakeSmtpServer on the loopback interface. Each test checks
 * the exact bytes the server received, the dialogue trace, and LastFailure. The Delivery fixture
 * sets a 50 ms time unit, so SetTimeOut(n) bounds each wait at n times 50 ms. It also composes a
 * fixed message and records every OnDialogue line with a side prefix. A test opens a session with
 * Open, which reads the greeting and does EHLO. It then delivers with SendMailMessage or
 * DeliverTo, and may call Quit. Envelope, Ehlo and SizeParameter rebuild the expected client bytes
 * from the same message. Tables cover reply framing, failures, cancels and STARTTLS at each step,
 * as well as SIZE, QUIT, envelope order and progress.
 */
#include "mail/smtp/SmtpClient.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "../MessageFixtures.h"
#include "FakeSmtpServer.h"
#include "mail/MailMessage.h"
#include "mail/smtp/HeloName.h"
#include "support/Exceptions.h"
#include "tests/support/ScratchDir.h"

namespace ruzo {
// Defined in the ruzo namespace so gtest finds it by argument-dependent lookup, and a failed step
// comparison prints the step's name in quotes.
void PrintTo(const TSmtpStep& step, std::ostream* os) { *os << '"' << step.Name << '"'; }
}  // namespace ruzo

namespace {

using namespace std::chrono_literals;
using namespace smtptest;
using ruzo::TSMTPClient;
using ruzo::TSmtpCause;
namespace Step = ruzo::SmtpStep;
using ruzo_test::Visible;
using Lines = std::vector<std::string>;

// The sender used both by the fixture's From field and by DeliverTo calls; Envelope puts it in the
// expected MAIL FROM line.
constexpr const char* kFrom = "from@example.com";

// A server that accepts everything: greeting, EHLO, MAIL FROM, `recipients` RCPT TO, DATA.
Script Accepting(int recipients) {
    // The reply texts are fixed, so only the number of "250 rcpt ok" replies varies. It must match
    // the RCPT TO commands the client sends, or the script falls out of step with the dialogue.
    Script script{S("220 fake ready\r\n"), C(), S("250 hello\r\n"), C(), S("250 sender ok\r\n")};
    for (int i = 0; i < recipients; ++i) script = script + Script{C(), S("250 rcpt ok\r\n")};
    return script + Script{C(), S("354 go ahead\r\n"), D(), S("250 queued\r\n")};
}

class Delivery : public testing::Test {
protected:
    // The constructor body runs after message, client and trace are built, because members are
    // initialized in declaration order. The client therefore gets a pointer to a message that
    // lives exactly as long as the fixture.
    Delivery() {
        EnsureApplication();
        // With the 50 ms unit, SetTimeOut(20) bounds each wait at 1 s. The tests that lower it to
        // 4 get 200 ms.
        client.Conversation().SetTimeUnit(50ms);
        client.SetTimeOut(20);
        client.Host = "127.0.0.1";
        client.Name = "SMTPClient";
        client.MailMessage = &message;
        client.OnDialogue = [this](ruzo::TDialogueSide side, std::string_view line) {
            // The array is indexed by the numeric value of TDialogueSide, so its order must follow
            // that enum. The expected traces below start each line with these prefixes.
            static constexpr const char* kPrefix[] = {"C: ", "S: ", "D: ", "TLS: "};
            trace.push_back(kPrefix[static_cast<int>(side)] + std::string(line));
        };
        // The message is reset and given fixed header values, including the date, so GetHeaderText
        // is the same on every run. The FixedEnvironment passed at construction supplies the rest.
        message.ClearMessage();
        message.SetTextEncoding(ruzo::et7Bit);
        message.SetCharset("ISO-2022-JP");
        message.PutFrom("", kFrom);
        message.PutSubject("Test");
        message.PutDate(std::chrono::local_days{std::chrono::year{2026} / 12 / 9});
    }

    // Body and one To address; rebuilt, ready to send.
    void Compose(const std::string& body, const char* to = "to@example.com") {
        // A null `to` adds no recipient, which the refusal test relies on. Rebuilding only when
        // flagged leaves GetHeaderText and FEncodedBody final before any expected bytes are
        // computed from them.
        message.PutTextPlain(body);
        if (to) message.ToList.AddNameAddress("", to);
        if (message.NeedRebuild) message.RebuildMessage();
    }

    bool Open(FakeSmtpServer& server) {
        // OpenSession reads the greeting and does EHLO, plus STARTTLS or AUTH when configured. It
        // returns false on failure, and LastFailure says why.
        client.Port = server.Port();
        return client.OpenSession();
    }

    // The client's bytes up to DATA for a delivery to these recipients; MAIL FROM's parameters
    // (SizeParameter() for a server that announced SIZE).
    static std::string Envelope(const Lines& recipients, const std::string& mailParameters = "") {
        std::string bytes = Ehlo() + "MAIL FROM:<" + kFrom + ">" + mailParameters + "\r\n";
        for (const std::string& r : recipients) bytes += "RCPT TO:<" + r + ">\r\n";
        return bytes + "DATA\r\n";
    }
    // The fake server listens on 127.0.0.1, so that is our end's address too.
    static std::string HeloName() {
        // Computed with the same function and inputs the client is expected to use, so the
        // expected EHLO line matches without knowing the machine's name.
        return ruzo::HeloName(ruzo::TSocketTalk::LocalHostName(), "127.0.0.1");
    }
    static std::string Ehlo() { return "EHLO " + HeloName() + "\r\n"; }
    // The header plus the encoded body, before dot stuffing and without the end line. This is the
    // number a client announces with SIZE= and compares with the server's limit.
    std::size_t DataSize() const {
        return message.GetHeaderText().size() + message.BodySize();
    }
    std::string SizeParameter() const { return " SIZE=" + std::to_string(DataSize()); }

    ruzo::TMailMessage message{ruzo_test::FixedEnvironment()};
    TSMTPClient client;
    Lines trace;
};

// --- the whole dialogue -------------------------------------------------------------------

TEST_F(Delivery, FullDialogueByteForByte) {
    // The body has lines starting with a dot, lone dots and a double dot. On the wire, each
    // leading dot is doubled ("..first", "..", "..."), while "middle." is left alone. Because the
    // body ends without CR LF, one is added before the end line.
    Compose(".first\r\n.\r\n.\r\nmiddle.\r\n..\r\nlast");
    ASSERT_EQ(message.FEncodedBody.view(), ".first\r\n.\r\n.\r\nmiddle.\r\n..\r\nlast");
    FakeSmtpServer server(Accepting(1));
    ASSERT_TRUE(Open(server));
    ASSERT_TRUE(client.SendMailMessage()) << client.LastFailure().Describe();

    const std::string header = message.GetHeaderText();
    // The Message-ID is filled in during sending and carries the connection's loopback address.
    EXPECT_NE(message.GetFieldValue("Message-ID").find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(Visible(server.Received()),
              Visible(Envelope({"to@example.com"}) + header +
                      "..first\r\n..\r\n..\r\nmiddle.\r\n...\r\nlast\r\n.\r\n"));
    // One D line gives the data's size before stuffing, and the end line shows as "C: .". There is
    // no QUIT line, because Quit is never called in this test.
    EXPECT_EQ(trace, (Lines{"S: 220 fake ready", "C: EHLO " + HeloName(),
                            "S: 250 hello", "C: MAIL FROM:<from@example.com>", "S: 250 sender ok",
                            "C: RCPT TO:<to@example.com>", "S: 250 rcpt ok", "C: DATA",
                            "S: 354 go ahead",
                            "D: " + std::to_string(header.size() + message.FEncodedBody.size()),
                            "C: .", "S: 250 queued"}));
    EXPECT_FALSE(client.LastFailure().Failed());
}

TEST_F(Delivery, DataEndingWithCrLfGetsOnlyTheEndLine) {
    // A body that already ends in CR LF gets only ".\r\n" after it, with no extra blank line.
    Compose("one line\r\n");
    ASSERT_EQ(message.FEncodedBody.view(), "one line\r\n");
    FakeSmtpServer server(Accepting(1));
    ASSERT_TRUE(Open(server));
    ASSERT_TRUE(client.SendMailMessage()) << client.LastFailure().Describe();
    EXPECT_EQ(Visible(server.Received()),
              Visible(Envelope({"to@example.com"}) + message.GetHeaderText() + "one line\r\n.\r\n"));
}

// However the server cuts or ends its reply lines, the client's bytes are the same.
struct ReplyStyleCase {
    const char* name;
    friend void PrintTo(const ReplyStyleCase& row, std::ostream* os) { *os << row.name; }
    Script script;
    // True when the row's EHLO reply announces SIZE, so MAIL FROM is expected to carry SIZE=.
    bool announcesSize = false;
};

class ReplyStyle : public Delivery, public testing::WithParamInterface<ReplyStyleCase> {};

TEST_P(ReplyStyle, Delivers) {
    Compose("body\r\n");
    FakeSmtpServer server(GetParam().script);
    ASSERT_TRUE(Open(server)) << client.LastFailure().Describe();
    ASSERT_TRUE(client.SendMailMessage()) << client.LastFailure().Describe();
    // Every row expects the same client bytes; only the SIZE parameter depends on the row.
    const std::string parameters = GetParam().announcesSize ? SizeParameter() : "";
    EXPECT_EQ(Visible(server.Received()), Visible(Envelope({"to@example.com"}, parameters) +
                                                  message.GetHeaderText() + "body\r\n.\r\n"));
}

// MultiLineInOnePiece announces SIZE 1000, which the small message stays under. Its two-line reply
// to the data counts as one successful reply. LfOnly shows that a bare LF ends a reply line too.
// The other rows cut replies between lines, within a line, or between CR and LF.
INSTANTIATE_TEST_SUITE_P(
    ServerCuts, ReplyStyle,
    testing::Values(
        ReplyStyleCase{"MultiLineInOnePiece",
                       {S("220-fake\r\n220-ready\r\n220 go\r\n"), C(),
                        S("250-hello\r\n250-SIZE 1000\r\n250 HELP\r\n"), C(), S("250 ok\r\n"), C(),
                        S("250 ok\r\n"), C(), S("354 go\r\n"), D(), S("250-a\r\n250 queued\r\n")},
                       true},
        ReplyStyleCase{"MultiLineLineByLine",
                       {S("220-fake\r\n"), W(20), S("220 ready\r\n"), C(), S("250-hello\r\n"),
                        W(20), S("250 HELP\r\n"), C(), S("250 ok\r\n"), C(), S("250 ok\r\n"), C(),
                        S("354-go\r\n"), W(20), S("354 ahead\r\n"), D(), S("250 queued\r\n")}},
        ReplyStyleCase{"SplitMidLine",
                       {S("22"), W(20), S("0 ready\r\n"), C(), S("250 hel"), W(20), S("lo\r\n"),
                        C(), S("250 ok\r"), W(20), S("\n"), C(), S("250 ok\r\n"), C(),
                        S("354 go\r\n"), D(), S("250 queued\r\n")}},
        ReplyStyleCase{"LfOnly",
                       {S("220-fake\n220 ready\n"), C(), S("250 hello\n"), C(), S("250 ok\n"), C(),
                        S("250 ok\n"), C(), S("354 go\n"), D(), S("250 queued\n")}},
        ReplyStyleCase{"DrippedByteByByte",
                       Drip("220 ready\r\n", 5) + Script{C()} + Drip("250-hello\r\n250 ok\r\n", 5) +
                           Script{C(), S("250 ok\r\n"), C(), S("250 ok\r\n"), C()} +
                           Drip("354 go\r\n", 5) + Script{D()} + Drip("250 queued\r\n", 5)}),
    [](const auto& info) { return std::string(info.param.name); });

// --- failures at each step ----------------------------------------------------------------

struct FailureCase {
    const char* name;
    friend void PrintTo(const FailureCase& row, std::ostream* os) { *os << row.name; }
    Script script;
    bool opens;
    int commandsSent;  // of EHLO, MAIL FROM, RCPT TO, DATA; 5 with the data
    ruzo::TSmtpStep step;
    TSmtpCause cause;
    const char* replyLine;
};

class FailedStep : public Delivery, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailedStep, StopsThereAndSaysWhy) {
    const FailureCase& c = GetParam();
    client.SetTimeOut(4);  // 200 ms
    Compose("body\r\n");
    FakeSmtpServer server(c.script);
    EXPECT_EQ(Open(server), c.opens);
    EXPECT_FALSE(client.SendMailMessage());

    // These are the bytes of a whole successful delivery; each row expects some prefix of them.
    const std::string all = Envelope({"to@example.com"}) + message.GetHeaderText() + "body\r\n.\r\n";
    std::size_t end = 0;
    // The first four counted commands end at successive newlines: EHLO, MAIL FROM, RCPT TO and
    // DATA. A fifth takes the data and its end line. For example, commandsSent 2 keeps the text
    // through the MAIL FROM line, and 0 keeps nothing, so after a refused greeting not even EHLO
    // is sent.
    for (int i = 0; i < c.commandsSent; ++i) end = i < 4 ? all.find('\n', end) + 1 : all.size();
    EXPECT_EQ(Visible(server.Received()), Visible(all.substr(0, end)));

    const ruzo::TSmtpFailure& failure = client.LastFailure();
    EXPECT_EQ(failure.Step, c.step) << failure.Describe();
    EXPECT_EQ(failure.Cause, c.cause) << failure.Describe();
    EXPECT_EQ(failure.ReplyLine, c.replyLine);
}

const Script kGreeted{S("220 ready\r\n"), C(), S("250 hello\r\n")};

// A multi-line refusal keeps its last line as ReplyLine. A line with no code counts as a server
// reply, and the line is kept. 251 is treated as a failed RCPT TO. A 501 to EHLO fails the open
// without falling back to HELO. Time-outs and closes leave ReplyLine empty.
INSTANTIATE_TEST_SUITE_P(
    EachStep, FailedStep,
    testing::Values(
        FailureCase{"Greeting554", {S("554 not here\r\n"), W(500)}, false, 0, Step::Greeting,
                    TSmtpCause::ServerReply, "554 not here"},
        FailureCase{"GreetingMultiLine554", {S("554-not\r\n554 here\r\n"), W(500)}, false, 0,
                    Step::Greeting, TSmtpCause::ServerReply, "554 here"},
        FailureCase{"NoGreeting", {W(1000)}, false, 0, Step::Greeting, TSmtpCause::TimeOut, ""},
        FailureCase{"EhloRefused", {S("220 ready\r\n"), C(), S("501 bad name\r\n")}, false, 1,
                    Step::Ehlo, TSmtpCause::ServerReply, "501 bad name"},
        FailureCase{"MailFromGarbage", kGreeted + Script{C(), S("what?\r\n"), W(1000)}, true, 2,
                    Step::MailFrom, TSmtpCause::ServerReply, "what?"},
        FailureCase{"MailFromTimeOut", kGreeted + Script{C(), W(1000)}, true, 2,
                    Step::MailFrom, TSmtpCause::TimeOut, ""},
        FailureCase{"ServerClosesAfterMailFrom", kGreeted + Script{C(), X()}, true, 2,
                    Step::MailFrom, TSmtpCause::Disconnected, ""},
        FailureCase{"Rcpt251", kGreeted + Script{C(), S("250 ok\r\n"), C(), S("251 forwarded\r\n")},
                    true, 3, Step::RcptTo, TSmtpCause::ServerReply, "251 forwarded"},
        FailureCase{"DataRefused",
                    kGreeted + Script{C(), S("250 ok\r\n"), C(), S("250 ok\r\n"), C(),
                                      S("554 no data\r\n")},
                    true, 4, Step::Data, TSmtpCause::ServerReply, "554 no data"},
        FailureCase{"EndOfDataRefused",
                    kGreeted + Script{C(), S("250 ok\r\n"), C(), S("250 ok\r\n"), C(),
                                      S("354 go\r\n"), D(), S("552 too big\r\n")},
                    true, 5, Step::EndOfData, TSmtpCause::ServerReply, "552 too big"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- cancelled at each step --------------------------------------------------------------

struct CancelCase {
    const char* name;
    friend void PrintTo(const CancelCase& row, std::ostream* os) { *os << row.name; }
    Script script;  // the server falls silent at the step
    bool startTls;
    bool login;
    ruzo::TSmtpStep step;
};

class CancelledStep : public Delivery, public testing::WithParamInterface<CancelCase> {};

// A cancel ends the step's wait at once, whatever it waits for, and the connection goes
// without QUIT.
TEST_P(CancelledStep, FailsThereAsCancelledWithoutQuit) {
    const CancelCase& c = GetParam();
    client.SetTimeOut(100);  // 5 s: far beyond the cancel
    // With STARTTLS required and the server offering it, the cancel lands during the handshake.
    if (c.startTls) client.Tls.Mode = ruzo::TTlsMode::tmStartTls;
    // AllowWithoutTls lets AUTH go over the plain connection, so the cancel lands while the client
    // awaits the AUTH reply.
    if (c.login) {
        client.Login.User = "user@example.com";
        client.Login.Secret = klv::TSecret(std::string("secret"));
        client.Login.AllowWithoutTls = true;
    }
    Compose("body\r\n");
    FakeSmtpServer server(c.script);
    // The timer fires only while events are processed, which happens inside the client's waits. At
    // 150 ms it falls into the wait of the row's step, long before the 5 s bound.
    QTimer::singleShot(150, [this] { client.Conversation().Cancel(); });
    // A cancel before or during EHLO, TLS or AUTH makes Open fail, and then no delivery is tried.
    // Quit is still called, to show that it sends no QUIT after a cancel.
    if (Open(server)) {
        EXPECT_FALSE(client.SendMailMessage());
    }
    client.Quit();

    const ruzo::TSmtpFailure& failure = client.LastFailure();
    EXPECT_EQ(failure.Step, c.step) << failure.Describe();
    EXPECT_EQ(failure.Cause, TSmtpCause::Cancelled) << failure.Describe();
    EXPECT_NE(failure.Describe().find(": cancelled"), std::string::npos) << failure.Describe();
    EXPECT_FALSE(client.Conversation().Active());
    EXPECT_EQ(server.Received().find("QUIT"), std::string::npos) << Visible(server.Received());
}

// Greeting, EHLO, MAIL FROM and RCPT TO are all answered, and the script then takes the client's
// DATA command.
const Script kToData = kGreeted + Script{C(), S("250 ok\r\n"), C(), S("250 ok\r\n"), C()};

INSTANTIATE_TEST_SUITE_P(
    EachStep, CancelledStep,
    testing::Values(
        CancelCase{"Greeting", {W(5000)}, false, false, Step::Greeting},
        CancelCase{"Ehlo", {S("220 ready\r\n"), C(), W(5000)}, false, false, Step::Ehlo},
        CancelCase{"TlsHandshake",
                   {S("220 ready\r\n"), C(), S("250-hello\r\n250 STARTTLS\r\n"), C(), S("220 go\r\n"),
                    H(), W(5000)},
                   true, false, Step::Tls},
        CancelCase{"Auth", {S("220 ready\r\n"), C(), S("250-hello\r\n250 AUTH PLAIN\r\n"), C(), W(5000)},
                   false, true, Step::Auth},
        CancelCase{"MailFrom", kGreeted + Script{C(), W(5000)}, false, false, Step::MailFrom},
        CancelCase{"RcptTo", kGreeted + Script{C(), S("250 ok\r\n"), C(), W(5000)}, false, false,
                   Step::RcptTo},
        CancelCase{"Data", kToData + Script{W(5000)}, false, false, Step::Data},
        CancelCase{"EndOfData", kToData + Script{S("354 go\r\n"), D(), W(5000)}, false, false,
                   Step::EndOfData}),
    [](const auto& info) { return std::string(info.param.name); });

// --- STARTTLS ----------------------------------------------------------------------------

struct StartTlsCase {
    const char* name;
    friend void PrintTo(const StartTlsCase& row, std::ostream* os) { *os << row.name; }
    Script script;  // after the greeting and an EHLO reply that offers STARTTLS
    bool offered;
    const char* clientSent;  // after EHLO
    ruzo::TSmtpStep step;
    TSmtpCause cause;
    const char* describes;  // a part of Describe()
};

class StartTlsFailure : public Delivery, public testing::WithParamInterface<StartTlsCase> {};

// Required STARTTLS never falls back to clear text: each of these ends the session before a
// mail command, and no EHLO follows outside TLS.
TEST_P(StartTlsFailure, EndsTheSessionBeforeAnyMailCommand) {
    const StartTlsCase& c = GetParam();
    client.SetTimeOut(4);  // 200 ms
    client.Tls.Mode = ruzo::TTlsMode::tmStartTls;
    Compose("body\r\n");
    // STARTTLS is offered only when the row says so; in NotOffered the client sends QUIT straight
    // after EHLO.
    const Script ehloReply{S(c.offered ? "250-hello\r\n250 STARTTLS\r\n" : "250 hello\r\n")};
    FakeSmtpServer server(Script{S("220 ready\r\n"), C()} + ehloReply + c.script);
    EXPECT_FALSE(Open(server));
    EXPECT_FALSE(client.SendMailMessage());
    client.Quit();
    // In every row the client sends only EHLO and then the row's clientSent. There is no second
    // EHLO, and no MAIL FROM.
    EXPECT_EQ(Visible(server.Received()), Visible(Ehlo() + c.clientSent));

    const ruzo::TSmtpFailure& failure = client.LastFailure();
    EXPECT_EQ(failure.Step, c.step) << failure.Describe();
    EXPECT_EQ(failure.Cause, c.cause) << failure.Describe();
    EXPECT_NE(failure.Describe().find(c.describes), std::string::npos) << failure.Describe();
}

// In BytesAfterThe220, "250 PIPELINING\r\n" is 3 + 1 + 10 + 2 = 16 bytes, which is the count the
// description reports. A close before the handshake, or a handshake that never completes, is
// charged to the Tls step rather than StartTls.
INSTANTIATE_TEST_SUITE_P(
    Steps, StartTlsFailure,
    testing::Values(
        StartTlsCase{"NotOffered", {C(), S("221 bye\r\n")}, false, "QUIT\r\n", Step::StartTls,
                     TSmtpCause::Tls, "STARTTLS: the server offers no STARTTLS"},
        StartTlsCase{"Deferred454", {C(), S("454 4.7.0 not now\r\n"), C(), S("221 bye\r\n")}, true,
                     "STARTTLS\r\nQUIT\r\n", Step::StartTls, TSmtpCause::ServerReply, "454 4.7.0 not now"},
        StartTlsCase{"Refused501", {C(), S("501 5.5.4 no\r\n"), C(), S("221 bye\r\n")}, true,
                     "STARTTLS\r\nQUIT\r\n", Step::StartTls, TSmtpCause::ServerReply, "501 5.5.4 no"},
        // RFC 3207 5: text after the 220 would be read as if it came inside TLS; no QUIT either.
        StartTlsCase{"BytesAfterThe220", {C(), S("220 go\r\n250 PIPELINING\r\n"), W(1000)}, true,
                     "STARTTLS\r\n", Step::StartTls, TSmtpCause::Tls,
                     "16 bytes followed the 220 before the TLS handshake"},
        StartTlsCase{"ClosedBeforeTheHandshake", {C(), S("220 go\r\n"), X()}, true, "STARTTLS\r\n",
                     Step::Tls, TSmtpCause::Disconnected, "TLS: the server closed the connection"},
        StartTlsCase{"NoHandshakeReply", {C(), S("220 go\r\n"), H(), W(1000)}, true, "STARTTLS\r\n",
                     Step::Tls, TSmtpCause::TimeOut, "TLS: the handshake did not complete within the time-out"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- EHLO and HELO ------------------------------------------------------------------------

// RFC 5321 4.1.1.1: a server that does not know EHLO gets HELO with the same name.
class EhloUnknown : public Delivery, public testing::WithParamInterface<const char*> {};

TEST_P(EhloUnknown, FallsBackToHeloAndDelivers) {
    Compose("body\r\n");
    // The reply to EHLO comes from the row. Every later reply is the same as in a plain delivery,
    // including the 250 to HELO.
    FakeSmtpServer server({S("220 ready\r\n"), C(), S(std::string(GetParam()) + "\r\n"), C(),
                           S("250 hello\r\n"), C(), S("250 ok\r\n"), C(), S("250 ok\r\n"), C(),
                           S("354 go\r\n"), D(), S("250 queued\r\n")});
    ASSERT_TRUE(Open(server)) << client.LastFailure().Describe();
    ASSERT_TRUE(client.SendMailMessage()) << client.LastFailure().Describe();
    const std::string helo = "HELO " + HeloName() + "\r\n";
    EXPECT_EQ(Visible(server.Received()),
              Visible(Ehlo() + Envelope({"to@example.com"}).replace(0, Ehlo().size(), helo) +
                      message.GetHeaderText() + "body\r\n.\r\n"));
    // After HELO, no capabilities are known, so all of them stay at their defaults.
    EXPECT_EQ(client.Capabilities(), ruzo::TSmtpCapabilities{});
}

// The test name is the row's three-digit code.
INSTANTIATE_TEST_SUITE_P(Codes, EhloUnknown,
                         testing::Values("500 5.5.1 command unrecognized", "502 not implemented"),
                         [](const auto& info) { return std::string(info.param).substr(0, 3); });

TEST_F(Delivery, EhloRefusedOtherwiseFailsWithoutHelo) {
    // A 550 to EHLO fails the open with no HELO. Open itself sends no QUIT, although the script
    // would answer one.
    FakeSmtpServer server({S("220 ready\r\n"), C(), S("550 5.7.1 go away\r\n"), C(), S("221 bye\r\n")});
    EXPECT_FALSE(Open(server));
    EXPECT_EQ(client.LastFailure().Describe(), "EHLO: 550 5.7.1 go away");
    EXPECT_EQ(server.Received(), Ehlo());
}

TEST_F(Delivery, KeepsTheCapabilitiesOfTheEhloReply) {
    // The capabilities read during Open stay available afterwards. This includes the old
    // AUTH=LOGIN form and a SIZE limit of 2048.
    FakeSmtpServer server({S("220 ready\r\n"), C(),
                           S("250-mx greets you\r\n250-SIZE 2048\r\n250-AUTH=LOGIN\r\n250 STARTTLS\r\n")});
    ASSERT_TRUE(Open(server));
    EXPECT_TRUE(client.Capabilities().StartTls);
    EXPECT_EQ(client.Capabilities().SizeLimit, 2048u);
    EXPECT_EQ(client.Capabilities().AuthMechanisms, Lines{"LOGIN"});
}

// --- SIZE ---------------------------------------------------------------------------------

// The stored message data from the client's bytes: what follows DATA up to the end line, with
// the transparency dots removed (the data ends with CR LF).
std::string DataAsStored(const std::string& received) {
    // The data starts after "DATA\r\n" (6 bytes), and the trailing ".\r\n" (3 bytes) is cut off.
    // The remaining data must end in CR LF, because each line is found by searching for it.
    const std::size_t start = received.find("DATA\r\n") + 6;
    std::string data = received.substr(start, received.size() - start - 3);
    std::string stored;
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t end = data.find("\r\n", at) + 2;
        // The bool counts as 1 when the line starts with a dot, so that dot is skipped and the
        // length shrinks by one. For example, "..\r\n" becomes ".\r\n".
        stored += data.substr(data[at] == '.' ? at + 1 : at, end - at - (data[at] == '.'));
        at = end;
    }
    return stored;
}

TEST_F(Delivery, SizeParameterIsTheExactSizeOfTheDataBeforeTransparencyDots) {
    // Three of the body's lines start with a dot and are stuffed on the wire. The number sent with
    // SIZE= must equal the stored length, not the longer wire length.
    Compose(".first\r\n..\r\nmiddle\r\n.\r\n");
    FakeSmtpServer server(Script{S("220 ready\r\n"), C(), S("250-mx\r\n250 SIZE 1000000\r\n"),
                                 C(), S("250 ok\r\n"), C(), S("250 ok\r\n"), C(),
                                 S("354 go\r\n"), D(), S("250 queued\r\n")});
    ASSERT_TRUE(Open(server));
    ASSERT_TRUE(client.SendMailMessage()) << client.LastFailure().Describe();
    const std::string stored = DataAsStored(server.Received());
    EXPECT_EQ(stored, message.GetHeaderText() + message.FEncodedBody.bytes());
    // The leading CR LF makes sure the match is a whole MAIL FROM line, right after the EHLO line.
    EXPECT_NE(server.Received().find("\r\nMAIL FROM:<from@example.com> SIZE=" +
                                     std::to_string(stored.size()) + "\r\n"),
              std::string::npos)
        << server.Received();
    // The size shown in the dialogue is the same number.
    EXPECT_NE(std::find(trace.begin(), trace.end(), "D: " + std::to_string(stored.size())),
              trace.end());
}

// RFC 1870: SIZE without a number or with 0 sets no limit, yet takes the parameter.
class SizeWithoutLimit : public Delivery, public testing::WithParamInterface<const char*> {};

TEST_P(SizeWithoutLimit, SendsTheSizeAndAnyMessage) {
    // The 5000-byte body would exceed any small limit. With no limit announced, it must still be
    // sent in full.
    Compose(std::string(5000, 'x') + "\r\n");
    FakeSmtpServer server(Script{S("220 ready\r\n"), C(), S(std::string("250-mx\r\n") + GetParam())} +
                          Script{C(), S("250 ok\r\n"), C(), S("250 ok\r\n"), C(), S("354 go\r\n"),
                                 D(), S("250 queued\r\n")});
    ASSERT_TRUE(Open(server));
    ASSERT_TRUE(client.SendMailMessage()) << client.LastFailure().Describe();
    EXPECT_EQ(Visible(server.Received()),
              Visible(Envelope({"to@example.com"}, SizeParameter()) + message.GetHeaderText() +
                      std::string(5000, 'x') + "\r\n.\r\n"));
}

// The third form overflows 64 bits, and like the first two it sets no limit. The test names are
// the row indexes.
INSTANTIATE_TEST_SUITE_P(Forms, SizeWithoutLimit,
                         testing::Values("250 SIZE\r\n", "250 SIZE 0\r\n",
                                         "250 SIZE 99999999999999999999999\r\n"),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(Delivery, MessageAboveTheSizeLimitIsRefusedBeforeMailFrom) {
    Compose(std::string(2000, 'x') + "\r\n");
    // The data is over 2000 bytes against a limit of 1000. The client refuses before MAIL FROM, so
    // only EHLO reaches the server.
    FakeSmtpServer server({S("220 ready\r\n"), C(), S("250-mx\r\n250 SIZE 1000\r\n"), C(),
                           S("221 bye\r\n")});
    ASSERT_TRUE(Open(server));
    EXPECT_FALSE(client.SendMailMessage());
    const ruzo::TSmtpFailure& failure = client.LastFailure();
    EXPECT_EQ(failure.Step, Step::MailFrom);
    EXPECT_EQ(failure.Cause, TSmtpCause::TooLarge);
    EXPECT_EQ(failure.Describe(), "MAIL FROM: the message of " + std::to_string(DataSize()) +
                                      " bytes is larger than the server's limit of 1000 bytes");
    EXPECT_EQ(server.Received(), Ehlo());
    // Quit still sends QUIT after this refusal, since the last reply was whole. The TooLarge
    // failure survives it.
    client.Quit();
    EXPECT_EQ(server.Received(), Ehlo() + "QUIT\r\n");
    EXPECT_EQ(client.LastFailure().Cause, TSmtpCause::TooLarge);
}

TEST_F(Delivery, MessageOfExactlyTheLimitIsSent) {
    Compose("body\r\n");
    // A Message-ID of the length the delivery's own will have (the fixed environment's draws
    // count up from 0x100), so the size is known before the delivery.
    message.PutMessageId("127.0.0.1");
    const std::string limit = std::to_string(DataSize());
    FakeSmtpServer server(Script{S("220 ready\r\n"), C(), S("250-mx\r\n250 SIZE " + limit + "\r\n"),
                                 C(), S("250 ok\r\n"), C(), S("250 ok\r\n"), C(),
                                 S("354 go\r\n"), D(), S("250 queued\r\n")});
    ASSERT_TRUE(Open(server));
    EXPECT_TRUE(client.SendMailMessage()) << client.LastFailure().Describe();
    EXPECT_NE(server.Received().find(" SIZE=" + limit + "\r\n"), std::string::npos);
}

// --- QUIT ---------------------------------------------------------------------------------

struct QuitCase {
    const char* name;
    friend void PrintTo(const QuitCase& row, std::ostream* os) { *os << row.name; }
    Script script;
    bool quitSent;
    ruzo::TSmtpStep failedStep;  // empty for a delivery
    TSmtpCause cause;
};

class Closing : public Delivery, public testing::WithParamInterface<QuitCase> {};

// QUIT follows every whole reply, and whatever becomes of it the delivery's outcome stays.
TEST_P(Closing, QuitsAfterAWholeReplyOnlyAndKeepsTheOutcome) {
    const QuitCase& c = GetParam();
    client.SetTimeOut(4);  // 200 ms
    Compose("body\r\n");
    FakeSmtpServer server(c.script);
    Open(server);
    const bool delivered = client.SendMailMessage();
    // A copy is taken before Quit, so the Describe text can be compared after Quit to show that
    // Quit changed nothing.
    const ruzo::TSmtpFailure before = client.LastFailure();
    client.Quit();

    // An empty step name marks a row where delivery succeeded. For those rows, LastFailure must
    // show no failure at all.
    EXPECT_EQ(delivered, c.failedStep.Name.empty());
    EXPECT_EQ(client.LastFailure().Step, c.failedStep) << client.LastFailure().Describe();
    EXPECT_EQ(client.LastFailure().Cause, c.cause) << client.LastFailure().Describe();
    EXPECT_EQ(client.LastFailure().Describe(), before.Describe());
    EXPECT_EQ(server.Received().ends_with("QUIT\r\n"), c.quitSent) << Visible(server.Received());
    EXPECT_EQ(std::find(trace.begin(), trace.end(), "C: QUIT") != trace.end(), c.quitSent);
    EXPECT_FALSE(client.SessionOpen());
    EXPECT_FALSE(client.Conversation().Active());
    // Quit's own wait must leave the client's configured time-out at 4.
    EXPECT_EQ(client.Conversation().TimeOut(), 4) << "the QUIT wait's bound is its own";
}

// Greeting, EHLO and MAIL FROM are answered, and the script then takes the RCPT TO command. Each
// row supplies what comes next.
const Script kToRcpt{S("220 ready\r\n"), C(), S("250 hello\r\n"), C(), S("250 ok\r\n"), C()};
const Script kDelivered =
    kToRcpt + Script{S("250 ok\r\n"), C(), S("354 go\r\n"), D(), S("250 queued\r\n")};

// QUIT is sent only when the last reply was whole, whether it was good or a refusal. It is not
// sent after a time-out, a lost connection, a 70000-byte reply with no line end, or a loss during
// the data. No answer to QUIT, or a wrong one, turns a delivery into a failure.
INSTANTIATE_TEST_SUITE_P(
    AfterTheLastReply, Closing,
    testing::Values(
        QuitCase{"AfterDelivery", kDelivered + Script{C(), S("221 bye\r\n")}, true, {},
                 TSmtpCause::None},
        QuitCase{"AfterDeliveryServerNeverAnswersQuit", kDelivered + Script{C(), W(5000)}, true,
                 {}, TSmtpCause::None},
        QuitCase{"AfterDeliveryServerClosesInsteadOf221", kDelivered + Script{C(), X()}, true, {},
                 TSmtpCause::None},
        QuitCase{"AfterDeliveryServerAnswersQuitWrongly", kDelivered + Script{C(), S("500 ?\r\n")},
                 true, {}, TSmtpCause::None},
        QuitCase{"AfterRefusedRcpt", kToRcpt + Script{S("550 no such user\r\n"), C(), S("221 bye\r\n")},
                 true, Step::RcptTo, TSmtpCause::ServerReply},
        QuitCase{"AfterRefusedGreeting", {S("554 not here\r\n"), C(), S("221 bye\r\n")}, true,
                 Step::Greeting, TSmtpCause::ServerReply},
        QuitCase{"AfterRefusedEndOfData",
                 kToRcpt + Script{S("250 ok\r\n"), C(), S("354 go\r\n"), D(), S("552 too big\r\n"),
                                  C(), S("221 bye\r\n")},
                 true, Step::EndOfData, TSmtpCause::ServerReply},
        QuitCase{"NotAfterATimeOut", kToRcpt + Script{W(5000)}, false, Step::RcptTo,
                 TSmtpCause::TimeOut},
        QuitCase{"NotAfterALostConnection", kToRcpt + Script{X()}, false, Step::RcptTo,
                 TSmtpCause::Disconnected},
        QuitCase{"NotAfterAReplyTooLong", kToRcpt + Script{S(std::string(70000, '2'))}, false,
                 Step::RcptTo, TSmtpCause::ReplyTooLong},
        QuitCase{"NotAfterALossInTheData",
                 kToRcpt + Script{S("250 ok\r\n"), C(), S("354 go\r\n"), X()}, false,
                 Step::EndOfData, TSmtpCause::Disconnected}),
    [](const auto& info) { return std::string(info.param.name); });

// A reply to QUIT dripped past the time-out is not awaited: the QUIT wait ends within one
// time-out whole, not two as a command's.
TEST_F(Delivery, QuitReplyDrippedPastTheTimeOutIsNotAwaited) {
    client.SetTimeOut(4);  // 200 ms; the drip takes 9 x 40 ms
    Compose("body\r\n");
    FakeSmtpServer server(kDelivered + Script{C()} + Drip("221 bye\r\n", 40));
    ASSERT_TRUE(Open(server));
    ASSERT_TRUE(client.SendMailMessage()) << client.LastFailure().Describe();
    client.Quit();
    // The QUIT wait ends on its bound while the reply is still arriving, and the successful
    // outcome stays.
    EXPECT_EQ(client.Conversation().Outcome().End, ruzo::TWaitEnd::ReplyTooSlow);
    EXPECT_FALSE(client.LastFailure().Failed());
}

// A server that answers while the data is still going out: the dialogue shows its reply where
// it came, and the step fails however good the code.
TEST_F(Delivery, ReplyDuringTheDataIsShownBeforeOurEndLineAndFails) {
    std::string body;
    // 200000 lines of 80 bytes make a body of 16,000,000 bytes. This is large enough that the
    // server's reply arrives while the client is still writing.
    for (int i = 0; i < 200000; ++i) body += std::string(78, 'd') + "\r\n";
    Compose(body);
    // After 354, this script gives its "250 queued" without waiting for the whole data.
    Script script{S("220 ready\r\n"), C(), S("250 hello\r\n"), C(), S("250 ok\r\n"), C(),
                  S("250 ok\r\n"), C(), S("354 go\r\n"), C(), S("250 queued\r\n")};
    FakeSmtpServer server(script);
    ASSERT_TRUE(Open(server));
    EXPECT_FALSE(client.SendMailMessage());

    // Less than the body reached the server, so the data was cut short. In the trace, the server's
    // reply comes before our end line.
    EXPECT_LT(server.Received().size(), body.size());
    const ruzo::TSmtpFailure& failure = client.LastFailure();
    EXPECT_EQ(failure.Describe(), "end of data: 250 queued (before all of our text was sent)");
    const std::size_t size = message.GetHeaderText().size() + message.FEncodedBody.size();
    ASSERT_GE(trace.size(), 4u);
    EXPECT_EQ(Lines(trace.end() - 4, trace.end()),
              (Lines{"S: 354 go", "D: " + std::to_string(size), "S: 250 queued", "C: ."}));
    // The server's state is unknown in the middle of the data: no QUIT, the line is dropped.
    const std::size_t received = server.Received().size();
    // QUIT is not sent and the connection is dropped, so nothing more reaches the server and the
    // trace still ends with "C: .".
    client.Quit();
    EXPECT_EQ(trace.back(), "C: .");
    EXPECT_FALSE(client.Conversation().Active());
    EXPECT_EQ(server.Received().size(), received);
}

TEST_F(Delivery, ServerClosingAfterEhloEndsSessionAndNothingIsSent) {
    Compose("body\r\n");
    FakeSmtpServer server({S("220 ready\r\n"), C(), S("250 hello\r\n"), X()});
    ASSERT_TRUE(Open(server));
    // Events are processed for up to 5 s until the client notices the close. SendMailMessage then
    // fails as Disconnected without sending anything.
    const QDeadlineTimer bound(5000);
    while (client.SessionOpen() && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_FALSE(client.SessionOpen());
    EXPECT_FALSE(client.SendMailMessage());
    EXPECT_EQ(server.Received(), Ehlo());
    EXPECT_EQ(client.LastFailure().Cause, TSmtpCause::Disconnected);
}

TEST_F(Delivery, RefusedConnectionIsKeptAsTheReasonOfTheFailedSend) {
    quint16 port;
    {
        // The port is chosen by the system while the probe listens, and the probe is closed when
        // this scope ends. The client then connects to a port with no listener, and the refusal is
        // kept as a connect error at the greeting step.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    Compose("body\r\n");
    client.Port = port;
    EXPECT_FALSE(client.OpenSession());
    EXPECT_FALSE(client.SendMailMessage());
    const ruzo::TSmtpFailure& failure = client.LastFailure();
    EXPECT_EQ(failure.Step, Step::Greeting);
    EXPECT_EQ(failure.Cause, TSmtpCause::SocketError);
    EXPECT_EQ(failure.SocketErrorKind, ruzo::TErrorEvent::eeConnect);
    EXPECT_NE(failure.Describe().find("greeting: connect error: "), std::string::npos)
        << failure.Describe();
}

TEST_F(Delivery, PortOutOfRangeRaisesSocketError) {
    // Port 0 makes OpenSession throw rather than return false, and no session is left open.
    client.Port = 0;
    EXPECT_THROW(client.OpenSession(), klv::ESocketError);
    EXPECT_FALSE(client.SessionOpen());
}

TEST_F(Delivery, OpenSessionTwiceRefusesTheSecondCall) {
    FakeSmtpServer server(Accepting(1));
    ASSERT_TRUE(Open(server));
    // The second call fails as a Refusal. The first session stays open, and nothing beyond its
    // EHLO is sent.
    EXPECT_FALSE(client.OpenSession());
    EXPECT_TRUE(client.SessionOpen());
    EXPECT_EQ(server.Received(), Ehlo());
    EXPECT_EQ(client.LastFailure().Cause, TSmtpCause::Refusal);
}

// --- refusals before anything is sent -----------------------------------------------------

TEST_F(Delivery, RefusalsSendNothing) {
    FakeSmtpServer server(Accepting(1));
    ASSERT_TRUE(Open(server));
    // Each refusal text starts with client.Name, which the fixture set. None of these refusals
    // sends anything or closes the session.
    auto expectRefused = [&](bool result, const std::string& text) {
        EXPECT_FALSE(result);
        EXPECT_EQ(client.LastFailure().Cause, TSmtpCause::Refusal);
        EXPECT_EQ(client.LastFailure().Describe(), text);
    };
    // No recipients are given, so the message has no To address.
    Compose("body\r\n", nullptr);
    expectRefused(client.SendMailMessage(), "SMTPClient: No recipients to send message");
    // The flag alone causes the refusal; the message is not rebuilt first.
    message.NeedRebuild = true;
    expectRefused(client.DeliverTo(kFrom, {"to@example.com"}), "SMTPClient: MailMessage need rebuild");
    client.MailMessage = nullptr;
    expectRefused(client.SendMailMessage(), "SMTPClient: MailMessage unassigned");
    expectRefused(client.DeliverTo(kFrom, {"to@example.com"}), "SMTPClient: MailMessage unassigned");
    EXPECT_EQ(server.Received(), Ehlo());
    EXPECT_TRUE(client.SessionOpen());
}

// --- the envelope -------------------------------------------------------------------------

struct EnvelopeCase {
    const char* name;
    friend void PrintTo(const EnvelopeCase& row, std::ostream* os) { *os << row.name; }
    Lines to, cc, bcc;
    Lines rcpt;  // RCPT TO addresses in order
};

class EnvelopeOf : public Delivery, public testing::WithParamInterface<EnvelopeCase> {};

TEST_P(EnvelopeOf, SortedCaseInsensitiveWithoutDuplicatesBccOffTheWire) {
    const EnvelopeCase& c = GetParam();
    message.PutTextPlain("body\r\n");
    for (const std::string& a : c.to) message.ToList.AddNameAddress("", a);
    for (const std::string& a : c.cc) message.CcList.AddNameAddress("", a);
    for (const std::string& a : c.bcc) message.BccList.AddNameAddress("", a);
    if (message.NeedRebuild) message.RebuildMessage();
    ASSERT_EQ(message.GetFieldValue("Bcc"), "") << "Bcc addresses never make a field";

    // The script answers exactly one RCPT TO per expected address, so a duplicate command would
    // put it out of step.
    FakeSmtpServer server(Accepting(static_cast<int>(c.rcpt.size())));
    ASSERT_TRUE(Open(server));
    ASSERT_TRUE(client.SendMailMessage()) << client.LastFailure().Describe();

    EXPECT_EQ(Visible(server.Received()),
              Visible(Envelope(c.rcpt) + message.GetHeaderText() + "body\r\n.\r\n"));
    EXPECT_EQ(server.Received().find("Bcc:"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Recipients, EnvelopeOf,
    testing::Values(EnvelopeCase{"ToCcBcc", {"b"}, {"A"}, {"a"}, {"A", "b"}},
                    EnvelopeCase{"OnlyBcc", {}, {}, {"x@example.com", "w@example.com"},
                                 {"w@example.com", "x@example.com"}},
                    EnvelopeCase{"DuplicateAcrossLists", {"Z@example.com", "y@example.com"},
                                 {"z@example.com"}, {"Y@EXAMPLE.COM"},
                                 {"y@example.com", "Z@example.com"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- attachments read as the data goes out ---------------------------------------------------

// An attachment that is shorter when it is read than when it was attached ends the delivery
// by exception, part of its data sent and the end-of-data line never: a server cannot take
// the cut message for a whole one.
TEST_F(Delivery, AttachmentThatShrinksStopsTheDataBeforeItsEndLine) {
    const testutil::ScratchDir dir;
    // The file is 300000 bytes when attached and is rewritten to 200000 bytes after the rebuild.
    // The size in the built message no longer matches the file when the data is read.
    const std::string path = dir.write("report.bin", std::string(300000, 'r'));
    message.PutTextPlain("see the file\r\n");
    message.ToList.AddNameAddress("", "to@example.com");
    message.AttachDiskFile(path, "");
    message.RebuildMessage();
    dir.write("report.bin", std::string(200000, 'r'));
    FakeSmtpServer server(Accepting(1));
    ASSERT_TRUE(Open(server));
    EXPECT_THROW(client.SendMailMessage(), klv::EFileChanged);
    // Quit after the exception sends no QUIT.
    client.Quit();
    // What reached the server before the drop: the data's start, but no end line.
    const QDeadlineTimer bound(2000);
    // The sent bytes may still be arriving, so events are processed for up to 2 s until the
    // attachment's header shows up.
    while (server.Received().find("Content-Disposition: attachment") == std::string::npos &&
           !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const std::string& received = server.Received();
    EXPECT_NE(received.find("Content-Disposition: attachment"), std::string::npos);
    EXPECT_EQ(received.find("\r\n.\r\n"), std::string::npos);
    EXPECT_EQ(received.find("QUIT"), std::string::npos);
}

// --- progress -----------------------------------------------------------------------------

// Progress counts the message's bytes, as announced with SIZE=, before the transparency dots.
TEST_F(Delivery, ProgressCountsTheBytesOfTheData) {
    // The body is 300 bytes, then CR LF, then a lone dot line that is stuffed on the wire. With
    // PacketSize 100, progress goes up in steps of 100 bytes.
    Compose(std::string(300, 'p') + "\r\n.\r\n");
    client.PacketSize = 100;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    client.SetOnProgress([&](QObject* sender, std::int64_t total, std::int64_t current) {
        EXPECT_EQ(sender, &client);
        progress.emplace_back(total, current);
    });
    // The exchanges after Accepting(1) serve the second delivery, made with DeliverTo below.
    FakeSmtpServer server(Accepting(1) + Script{C(), S("250 ok\r\n"), C(), S("250 ok\r\n"), C(),
                                                S("354 go\r\n"), D(), S("250 queued\r\n")});
    ASSERT_TRUE(Open(server));
    EXPECT_TRUE(progress.empty());  // commands go whole
    ASSERT_TRUE(client.SendMailMessage()) << client.LastFailure().Describe();

    const std::string& received = server.Received();
    const auto total = static_cast<std::int64_t>(message.GetHeaderText().size() + message.BodySize());
    // On the wire: one stuffed dot and the end line more.
    EXPECT_EQ(received.size() - received.find("DATA\r\n") - 6, static_cast<std::size_t>(total) + 1 + 3);
    ASSERT_GE(progress.size(), 4u);
    // Progress is reported first as (total, 0), then at each 100 bytes, and last twice as (total,
    // total).
    EXPECT_EQ(progress.front(), std::make_pair(total, std::int64_t{0}));
    for (std::size_t i = 1; i + 2 < progress.size(); ++i)
        EXPECT_EQ(progress[i].second, static_cast<std::int64_t>(100 * i));
    EXPECT_EQ(progress[progress.size() - 2], std::make_pair(total, total));
    EXPECT_EQ(progress.back(), std::make_pair(total, total));

    // The packet size is the data's alone: a command longer than it still goes whole, so the
    // next delivery reports on its data only.
    progress.clear();
    // The 132-character address is longer than PacketSize. The command still goes whole, and every
    // report counts only the message data.
    ASSERT_TRUE(client.DeliverTo(kFrom, {std::string(120, 'r') + "@example.com"}))
        << client.LastFailure().Describe();
    ASSERT_FALSE(progress.empty());
    for (const auto& [reportedTotal, current] : progress) EXPECT_EQ(reportedTotal, total);
}

}  // namespace
