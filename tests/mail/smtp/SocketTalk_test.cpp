#include "mail/smtp/SocketTalk.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <ostream>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QDeadlineTimer>
#include <QHostInfo>
#include <QTimer>
#include <stdexcept>
#include <utility>

#include "FakeSmtpServer.h"
#include "mail/smtp/DotStuffing.h"
#include "support/Exceptions.h"

namespace {

using namespace std::chrono_literals;
using namespace smtptest;
using ruzo::TSocketTalk;
using ruzo::TWaitEnd;
using Lines = std::vector<std::string>;
using ProgressLog = std::vector<std::pair<std::int64_t, std::int64_t>>;

class Conversation : public testing::Test {
protected:
    Conversation() {
        EnsureApplication();
        // 20 units of 50 ms: one second per piece unless a test sets its own.
        talk.SetTimeUnit(50ms);
        talk.SetTimeOut(20);
        talk.OnProgress = [this](QObject* sender, std::int64_t total, std::int64_t current) {
            EXPECT_EQ(sender, &owner);
            progress.emplace_back(total, current);
        };
    }

    const ruzo::TWaitOutcome& Greet(FakeSmtpServer& server) {
        talk.ExpectReply();
        talk.OpenAddress("127.0.0.1", server.Port());
        return talk.WaitReply();
    }

    // A complete reply, answering all of our text, with this code.
    static bool Answered(const ruzo::TWaitOutcome& outcome, int code) {
        return outcome.End == TWaitEnd::Reply && outcome.Reply.Code() == code;
    }

    QObject owner;
    TSocketTalk talk{&owner};
    ProgressLog progress;
};

// --- how a greeting wait ends ----------------------------------------------------------------

struct EndCase {
    const char* name;
    friend void PrintTo(const EndCase& row, std::ostream* os) { *os << row.name; }
    Script script;
    TWaitEnd end;
    const char* lastLine;  // of the reply that ended the wait
};

class GreetingWait : public Conversation, public testing::WithParamInterface<EndCase> {};

TEST_P(GreetingWait, EndsAsExpected) {
    talk.SetTimeOut(4);  // 200 ms
    FakeSmtpServer server(GetParam().script);
    const ruzo::TWaitOutcome& outcome = Greet(server);
    EXPECT_EQ(outcome.End, GetParam().end);
    EXPECT_EQ(outcome.Reply.LastLine(), GetParam().lastLine);
    EXPECT_FALSE(talk.Waiting());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, GreetingWait,
    testing::Values(
        EndCase{"Accepted", {S("220 ready\r\n")}, TWaitEnd::Reply, "220 ready"},
        EndCase{"Refused", {S("554 go away\r\n")}, TWaitEnd::Reply, "554 go away"},
        // A line without a code ends the wait at once instead of running into the time-out.
        EndCase{"GarbageLine", {S("hello\r\n"), W(1000), S("220 late\r\n")}, TWaitEnd::Reply,
                "hello"},
        EndCase{"Silent", {W(1000)}, TWaitEnd::TimeOut, ""},
        EndCase{"PeerCloses", {S("220-wait"), X()}, TWaitEnd::Disconnected, ""},
        EndCase{"ReplyTooLong",
                {S(std::string(ruzo::TReplyReader::MaxReplyBytes + 10, 'x')), W(1000)},
                TWaitEnd::ReplyTooLong, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- reply pieces -------------------------------------------------------------------------

struct PiecesCase {
    const char* name;
    friend void PrintTo(const PiecesCase& row, std::ostream* os) { *os << row.name; }
    Script greeting;
    Lines reply;
};

class ReplyPieces : public Conversation, public testing::WithParamInterface<PiecesCase> {};

// The whole greeting is one reply however it arrives, and the next exchange stays in step.
TEST_P(ReplyPieces, GreetingCompletesAndNextReplyStaysInStep) {
    FakeSmtpServer server(GetParam().greeting + Script{C(), S("250 hello\r\n")});
    const ruzo::TWaitOutcome& greeting = Greet(server);
    EXPECT_EQ(greeting.End, TWaitEnd::Reply);
    EXPECT_EQ(greeting.Reply.Lines, GetParam().reply);
    talk.Talk("HELO me\r\n");
    const ruzo::TWaitOutcome& helo = talk.WaitReply();
    EXPECT_EQ(helo.End, TWaitEnd::Reply);
    EXPECT_EQ(helo.Reply.Lines, Lines{"250 hello"});
    EXPECT_EQ(server.Received(), "HELO me\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, ReplyPieces,
    testing::Values(
        PiecesCase{"MultiLineOnePiece", {S("220-a\r\n220-b\r\n220 c\r\n")},
                   {"220-a", "220-b", "220 c"}},
        PiecesCase{"MultiLineLineByLine", {S("220-a\r\n"), W(30), S("220-b\r\n"), W(30), S("220 c\r\n")},
                   {"220-a", "220-b", "220 c"}},
        PiecesCase{"SplitMidLine", {S("220 rea"), W(30), S("dy\r\n")}, {"220 ready"}},
        PiecesCase{"SplitInsideLineEnd", {S("220 ready\r"), W(30), S("\n")}, {"220 ready"}},
        PiecesCase{"LfOnly", {S("220-a\n"), W(30), S("220 b\n")}, {"220-a", "220 b"}},
        PiecesCase{"ByteByByte", Drip("220-x\r\n220 y\r\n", 5), {"220-x", "220 y"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- time-outs ----------------------------------------------------------------------------

TEST_F(Conversation, TimeOutOfOneSecondFiresWhileOtherEventsFlow) {
    talk.SetTimeUnit(1000ms);
    talk.SetTimeOut(1);
    FakeSmtpServer server({S("220 ready\r\n"), C(), W(5000)});
    ASSERT_TRUE(Answered(Greet(server), 220));
    // Other events keep coming during the wait; they must not restart the time-out.
    QTimer busy;
    busy.start(10);
    QElapsedTimer clock;
    clock.start();
    talk.Talk("NOOP\r\n");
    const ruzo::TWaitOutcome& outcome = talk.WaitReply();
    EXPECT_EQ(outcome.End, TWaitEnd::TimeOut);
    EXPECT_TRUE(outcome.Reply.Lines.empty());
    EXPECT_TRUE(outcome.ErrorText.empty());
    // The per-piece time-out, not the bound of twice the time-out, ended it.
    EXPECT_LT(clock.elapsed(), 1800);
}

TEST_F(Conversation, TimeOutZeroWaitsForTheReply) {
    talk.SetTimeUnit(10ms);
    talk.SetTimeOut(0);
    FakeSmtpServer server({W(200), S("220 late\r\n")});
    EXPECT_TRUE(Answered(Greet(server), 220));
}

TEST_F(Conversation, EveryPieceRestartsTheTimeOut) {
    talk.SetTimeUnit(100ms);
    talk.SetTimeOut(4);  // 400 ms a piece, 800 ms for the whole reply
    // 13 bytes 40 ms apart: longer than one time-out, shorter than two.
    FakeSmtpServer server(Drip("250 dripped\r\n", 40));
    const ruzo::TWaitOutcome& outcome = Greet(server);
    EXPECT_EQ(outcome.End, TWaitEnd::Reply);
    EXPECT_EQ(outcome.Reply.Lines, Lines{"250 dripped"});
}

TEST_F(Conversation, EndlessDrippedReplyFailsAfterTwiceTheTimeOut) {
    talk.SetTimeUnit(100ms);
    talk.SetTimeOut(4);
    Script endless;
    for (int i = 0; i < 60; ++i) endless = endless + Script{S("220-more\r\n"), W(100)};
    FakeSmtpServer server(endless);
    EXPECT_EQ(Greet(server).End, TWaitEnd::ReplyTooSlow);
    EXPECT_LT(server.StepsDone(), endless.size());  // the server was still dripping
}

// --- sending ------------------------------------------------------------------------------

TEST_F(Conversation, ChunkedTextReportsProgressOverBytesHandedToTheSocket) {
    const std::string text = std::string(248, 'a') + "\r\n";
    FakeSmtpServer server({S("220 ready\r\n"), C(), S("250 ok\r\n"), C(), S("250 ok\r\n"), C(),
                           S("250 ok\r\n")});
    Greet(server);
    talk.SetPacketSize(100);
    talk.Talk(text);
    EXPECT_TRUE(Answered(talk.WaitReply(), 250));
    EXPECT_EQ(progress, (ProgressLog{{250, 0}, {250, 100}, {250, 200}, {250, 250}, {250, 250}}));

    // The packet size was for that send only: the same text goes whole now.
    progress.clear();
    talk.Talk(text);
    EXPECT_TRUE(Answered(talk.WaitReply(), 250));
    EXPECT_TRUE(progress.empty());

    // A text no longer than the packet size goes whole, without progress.
    talk.SetPacketSize(100);
    talk.Talk(std::string(98, 'b') + "\r\n");
    EXPECT_TRUE(Answered(talk.WaitReply(), 250));
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(server.Received(), text + text + std::string(98, 'b') + "\r\n");
}

// 245 bytes of data, 250 on the wire with two stuffed dots and the end line. Progress counts
// the data's bytes: the chunks of 100 wire bytes hold 98 (both dots are in it), 100 and 47 of
// them, and the end line leaves with the last one.
TEST_F(Conversation, DataIsStuffedAcrossPiecesAndEndsInTheLastChunk) {
    const std::string header = "Subject: dots\r\n\r\n";
    std::string body = ".first\r\n.\r\n";
    body += std::string(245 - header.size() - body.size() - 2, 'z') + "\r\n";
    const std::vector<std::string_view> pieces{header, body};

    FakeSmtpServer server({S("220 ready\r\n"), D(), S("250 queued\r\n")});
    Greet(server);
    talk.SetPacketSize(100);
    smtptest::TalkPieces(talk, pieces);
    EXPECT_TRUE(Answered(talk.WaitReply(), 250));
    EXPECT_EQ(progress, (ProgressLog{{245, 0}, {245, 98}, {245, 198}, {245, 245}, {245, 245}}));
    EXPECT_EQ(server.Received(), header + "." + body.substr(0, 8) + "." + body.substr(8) + ".\r\n");
    EXPECT_EQ(server.Received().size(), 250u);
}

TEST_F(Conversation, PeerClosingDuringChunkedSendEndsSendAndWait) {
    FakeSmtpServer server({S("220 ready\r\n"), C(), X()});
    Greet(server);
    const std::string data = "first line\r\n" + std::string(32 << 20, 'd');
    const std::vector<std::string_view> pieces{data};
    talk.SetPacketSize(64 * 1024);
    smtptest::TalkPieces(talk, pieces);
    const TWaitEnd end = talk.WaitReply().End;
    EXPECT_TRUE(end == TWaitEnd::Disconnected || end == TWaitEnd::SocketError)
        << static_cast<int>(end);
    ASSERT_FALSE(progress.empty());
    EXPECT_LT(progress.back().second, progress.back().first);
}

TEST_F(Conversation, PeerThatStopsTakingDataTimesOutTheSend) {
    talk.SetTimeOut(4);  // 200 ms
    FakeSmtpServer server({S("220 ready\r\n"), H()});
    Greet(server);
    const std::string data(64 << 20, 'd');
    const std::vector<std::string_view> pieces{data};
    talk.SetPacketSize(64 * 1024);
    smtptest::TalkPieces(talk, pieces);
    EXPECT_FALSE(talk.Waiting());
    EXPECT_EQ(talk.Outcome().End, TWaitEnd::TimeOut);
    EXPECT_LT(progress.back().second, progress.back().first);
    EXPECT_EQ(talk.WaitReply().End, TWaitEnd::TimeOut);  // returns at once
}

TEST_F(Conversation, PeerCloseWhileWaitingIsADisconnect) {
    FakeSmtpServer server({S("220 ready\r\n"), C(), X()});
    Greet(server);
    talk.Talk("HELO me\r\n");
    // A close is not an error, though Qt reports it as one too.
    EXPECT_EQ(talk.WaitReply().End, TWaitEnd::Disconnected);
    EXPECT_TRUE(talk.Outcome().ErrorText.empty());
    EXPECT_FALSE(talk.Active());
}

// Our end of the connection to `server`, found among the open descriptors by its port.
int ClientDescriptor(const FakeSmtpServer& server) {
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == server.PeerPort())
            return fd;
    }
    return -1;
}

TEST_F(Conversation, ConnectedSocketHasLowDelay) {
    FakeSmtpServer server({S("220 ready\r\n")});
    ASSERT_TRUE(Answered(Greet(server), 220));
    const int fd = ClientDescriptor(server);
    ASSERT_GE(fd, 0);
    int noDelay = 0;
    socklen_t length = sizeof noDelay;
    ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
    EXPECT_NE(noDelay, 0);
}

// --- cancelling ---------------------------------------------------------------------------

// Where the conversation stands when Cancel() comes, from a timer as a window's button would.
enum class CancelAt : std::uint8_t { Lookup, Greeting, Reply, DataDrain };

struct CancelCase {
    const char* name;
    friend void PrintTo(const CancelCase& row, std::ostream* os) { *os << row.name; }
    Script script;
    CancelAt at;
};

class CancelledWait : public Conversation, public testing::WithParamInterface<CancelCase> {};

// Qt goes on with a cancelled name lookup in a thread of its own, which must not outlive the
// test program. A lookup of the same name waits for the one that is running, so its answer
// comes after that one has ended.
void AwaitLookupsOf(const QString& name) {
    auto answered = std::make_shared<bool>(false);
    QHostInfo::lookupHost(name, QCoreApplication::instance(), [answered](const QHostInfo&) { *answered = true; });
    QDeadlineTimer deadline(5000);
    while (!*answered && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

TEST_P(CancelledWait, EndsAsCancelledWithTheConnectionDropped) {
    talk.SetTimeOut(100);  // 5 s: far beyond the cancel
    FakeSmtpServer server(GetParam().script);
    int dataEnds = 0;
    talk.OnDataEnd = [&] { ++dataEnds; };
    QTimer::singleShot(GetParam().at == CancelAt::Lookup ? 0 : 100, [this] { talk.Cancel(); });
    const std::string data(64 << 20, 'd');
    switch (GetParam().at) {
        case CancelAt::Lookup:
            talk.ExpectReply();
            talk.OpenHost("localhost", server.Port());
            break;
        case CancelAt::Greeting:
            talk.ExpectReply();
            talk.OpenAddress("127.0.0.1", server.Port());
            break;
        case CancelAt::Reply:
            ASSERT_TRUE(Answered(Greet(server), 220));
            talk.Talk("HELO me\r\n");
            break;
        case CancelAt::DataDrain:
            // The peer takes nothing, so the send waits for its socket to drain.
            ASSERT_TRUE(Answered(Greet(server), 220));
            talk.SetPacketSize(64 * 1024);
            smtptest::TalkPieces(talk, {data});
            EXPECT_FALSE(talk.Waiting());
            break;
    }
    const ruzo::TWaitOutcome& outcome = talk.WaitReply();
    EXPECT_EQ(outcome.End, TWaitEnd::Cancelled);
    EXPECT_FALSE(talk.Active());
    EXPECT_EQ(dataEnds, 0);
    EXPECT_FALSE(server.Received().ends_with("\r\n.\r\n"));
    if (GetParam().at == CancelAt::Lookup) AwaitLookupsOf(QStringLiteral("localhost"));
}

INSTANTIATE_TEST_SUITE_P(
    Phases, CancelledWait,
    testing::Values(CancelCase{"Lookup", {W(5000)}, CancelAt::Lookup},
                    CancelCase{"Greeting", {W(5000)}, CancelAt::Greeting},
                    CancelCase{"Reply", {S("220 ready\r\n"), C(), W(5000)}, CancelAt::Reply},
                    CancelCase{"DataDrain", {S("220 ready\r\n"), H()}, CancelAt::DataDrain}),
    [](const auto& info) { return std::string(info.param.name); });

// A cancel that comes between waits still stops the next one: nothing more goes out, until a
// new connection's greeting.
TEST_F(Conversation, ACancelBetweenWaitsEndsTheNextWaitAtOnce) {
    FakeSmtpServer server({S("220 ready\r\n"), C(), S("250 hello\r\n")});
    ASSERT_TRUE(Answered(Greet(server), 220));
    talk.Cancel();
    talk.Talk("HELO me\r\n");
    EXPECT_FALSE(talk.Waiting());
    EXPECT_EQ(talk.WaitReply().End, TWaitEnd::Cancelled);
    EXPECT_EQ(server.Received(), "");

    FakeSmtpServer next({S("220 again\r\n")});
    EXPECT_TRUE(Answered(Greet(next), 220));
}

TEST_F(Conversation, DataEndIsToldOnceTheEndLineIsHandedToTheSocket) {
    FakeSmtpServer server({S("220 ready\r\n"), C(), S("250 ok\r\n"), D(), S("250 queued\r\n")});
    Greet(server);
    std::vector<std::string> told;  // what the server had read when the end was told
    talk.OnDataEnd = [&] { told.push_back(server.Received()); };
    talk.Talk("HELO me\r\n");
    EXPECT_TRUE(Answered(talk.WaitReply(), 250));
    EXPECT_TRUE(told.empty());  // a command has no end-of-data line
    talk.SetPacketSize(100);
    const std::string body(300, 'b');
    smtptest::TalkPieces(talk, {body});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told[0].ends_with(".\r\n"));  // told before the server could read it
    EXPECT_TRUE(Answered(talk.WaitReply(), 250));
    EXPECT_EQ(server.Received(), "HELO me\r\n" + body + "\r\n.\r\n");
    EXPECT_EQ(told.size(), 1u);
}

// --- failures -----------------------------------------------------------------------------

TEST_F(Conversation, RefusedConnectionIsAConnectError) {
    quint16 port;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    talk.ExpectReply();
    talk.OpenAddress("127.0.0.1", port);
    const ruzo::TWaitOutcome& outcome = talk.WaitReply();
    EXPECT_EQ(outcome.End, TWaitEnd::SocketError);
    EXPECT_EQ(outcome.ErrorKind, ruzo::TErrorEvent::eeConnect);
    EXPECT_FALSE(outcome.ErrorText.empty());
}

TEST_F(Conversation, ImmediateOpenFailuresRaiseSocketErrorNamingTheCause) {
    const std::pair<int, const char*> badPorts[] = {{0, "0"}, {65536, "65536"}, {-25, "-25"}};
    // The wait ends as a connect error that says what the exception says.
    auto expectEnded = [&](const std::string& message) {
        EXPECT_FALSE(talk.Waiting());
        EXPECT_EQ(talk.Outcome().End, TWaitEnd::SocketError);
        EXPECT_EQ(talk.Outcome().ErrorKind, ruzo::TErrorEvent::eeConnect);
        EXPECT_EQ(talk.Outcome().ErrorText, message);
    };
    for (const auto& [port, text] : badPorts) {
        talk.ExpectReply();
        try {
            talk.OpenHost("localhost", port);
            ADD_FAILURE() << "port " << port << " accepted";
        } catch (const klv::ESocketError& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
            expectEnded(e.what());
        }
    }
    talk.ExpectReply();
    try {
        talk.OpenAddress("1.2.3.4.5", 25);
        ADD_FAILURE() << "address accepted";
    } catch (const klv::ESocketError& e) {
        expectEnded(e.what());
    }
}

TEST_F(Conversation, NegativeTimeOutIsRefused) {
    talk.SetTimeOut(-1);
    EXPECT_THROW(talk.ExpectReply(), klv::ERangeError);
    EXPECT_THROW(talk.WaitReply(), klv::ERangeError);
}

// The progress handler runs inside whatever Qt handler started the send; what it throws must
// not reach Qt, and the send it reports on stops.
TEST_F(Conversation, ThrowingHandlerEndsWaitAsFailed) {
    FakeSmtpServer server({S("220 ready\r\n"), C(), S("250 ok\r\n")});
    Greet(server);
    talk.OnProgress = [](QObject*, std::int64_t, std::int64_t current) {
        if (current > 0) throw std::runtime_error("progress failed");
    };
    talk.SetPacketSize(100);
    talk.Talk(std::string(298, 'a') + "\r\n");
    const ruzo::TWaitOutcome& outcome = talk.WaitReply();
    EXPECT_EQ(outcome.End, TWaitEnd::Aborted);
    EXPECT_EQ(outcome.ErrorText, "progress failed");
    // The wait is over, so the server's reading needs events of its own.
    const QDeadlineTimer bound(2000);
    while (server.Received().size() < 100 && !bound.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(server.Received(), std::string(100, 'a'));
}

}  // namespace
