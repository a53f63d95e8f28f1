// Delivery speed on loopback, against Postfix's smtp-sink (install with bench/install-peers):
// - a message with a 64 MiB attachment sent by TSMTPClient, beside curl uploading the same
//   message text to the same sink in the same run (curl's time is the transport floor);
// - a 1 KiB message from connect to the last reply, where a Nagle / delayed-ACK stall on the
//   small end-of-data write would cost about 40 ms.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

#include "mail/MailMessage.h"
#include "mail/smtp/SmtpClient.h"

namespace {

// 64 MiB is 67,108,864 bytes; kSmallBody is the small message's whole text, CR LF included; both
// 64 MiB benchmarks use kIterations.
constexpr std::size_t kLargeAttachment = 64u << 20;
constexpr std::size_t kSmallBody = 1024;
constexpr int kIterations = 5;

// Shared state of one run: the peers' paths (empty when not found), the sink and its port, a
// folder for handed-over files, and a skip reason that stays empty while the peers are usable.
struct Peers {
    // Only the two listed folders are searched for smtp-sink; curl is looked for on the system
    // path.
    QString sinkPath = QStandardPaths::findExecutable("smtp-sink", {"/usr/sbin", "/usr/bin"});
    QString curlPath = QStandardPaths::findExecutable("curl");
    QProcess sink;
    int port = 0;
    QTemporaryDir dir;
    std::string missing;
};
// Points at main's Peers for the benchmark functions; it is null until main sets it.
Peers* peers = nullptr;
// Wall seconds per message of each 64 MiB benchmark; a skipped one leaves 0, so main prints the
// ratio only when both ran.
double tarvelleSeconds = 0;
double curlSeconds = 0;

// Listening on port 0 lets the system pick an unused loopback port; the probe closes as it goes
// out of scope, leaving the number for smtp-sink.
int FreeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool Listening(int port) {
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    return probe.waitForConnected(100);
}

void StartSink() {
    if (peers->sinkPath.isEmpty() || peers->curlPath.isEmpty()) {
        peers->missing = "smtp-sink or curl missing: run bench/install-peers";
        return;
    }
    peers->port = FreeLoopbackPort();
    QStringList args;
    if (geteuid() == 0) args << "-u" << "nobody";  // required when started as root
    args << QString("127.0.0.1:%1").arg(peers->port) << "64";
    peers->sink.start(peers->sinkPath, args);
    // Polls every 50 ms for up to 10 s while the sink starts.
    const QDeadlineTimer bound(10000);
    while (!Listening(peers->port) && !bound.hasExpired()) QThread::msleep(50);
    // A last check after the deadline; a non-empty `missing` makes every benchmark skip with it.
    if (!Listening(peers->port)) peers->missing = "smtp-sink did not start";
}

std::unique_ptr<ruzo::TMailMessage> BuildMessage(std::size_t attachmentBytes) {
    auto message = std::make_unique<ruzo::TMailMessage>();
    message->ClearMessage();
    message->SetTextEncoding(ruzo::et7Bit);
    message->SetCharset("ISO-2022-JP");
    // 1022 bytes plus CR LF make a text of exactly kSmallBody = 1024 bytes.
    message->PutTextPlain(std::string(kSmallBody - 2, 'b') + "\r\n");
    message->PutFrom("Sender", "sender@example.com");
    message->ToList.AddNameAddress("", "to@example.com");
    message->PutSubject("Benchmark");
    message->PutDate(std::chrono::floor<std::chrono::seconds>(ruzo::LocalNow()));
    if (attachmentBytes > 0) {
        std::mt19937 random(20261209);
        std::string bytes(attachmentBytes, '\0');
        for (char& b : bytes) b = static_cast<char>(random());
        // The attachment is read from its file as the message goes out.
        const QString path = peers->dir.filePath("data.bin");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
            std::abort();
        file.close();
        message->AttachDiskFile(path.toStdString(), "");
    }
    // Rebuilt here, so building stays outside the timed deliveries.
    if (message->NeedRebuild) message->RebuildMessage();
    return message;
}

ruzo::TMailMessage& LargeMessage() {
    // Built on the first call and then shared, so both 64 MiB benchmarks send the same message and
    // neither one times its building.
    static std::unique_ptr<ruzo::TMailMessage> message = BuildMessage(kLargeAttachment);
    return *message;
}

// The bytes of message data, before transparency dots.
std::uint64_t DataSize(const ruzo::TMailMessage& message) {
    return message.GetHeaderText().size() + message.BodySize();
}

// One full session per call, with a new client that is destroyed at return; on failure the
// benchmark is skipped with the client's description, and the caller leaves its loop.
bool Deliver(benchmark::State& state, ruzo::TMailMessage& message) {
    ruzo::TSMTPClient client;
    client.Host = "127.0.0.1";
    client.Port = peers->port;
    client.MailMessage = &message;
    if (client.OpenSession() && client.SendMailMessage()) return true;
    state.SkipWithError(client.LastFailure().Describe().c_str());
    return false;
}

void Report(benchmark::State& state, std::uint64_t bytes, double& seconds, double elapsed) {
    // Wall seconds per message: for example, 5 iterations over 2.5 s give 0.5 s.
    seconds = elapsed / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
    // kIsRate divides this total by the run's time, so 5 messages of 70 MB over 2.5 s read 140
    // MB/s.
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6 * state.iterations(),
                                                benchmark::Counter::kIsRate);
    state.counters["data_MiB"] = static_cast<double>(bytes) / (1 << 20);
}

void BM_Tarvelle64MiBAttachment(benchmark::State& state) {
    if (!peers->missing.empty()) return state.SkipWithError(peers->missing.c_str());
    ruzo::TMailMessage& message = LargeMessage();
    // The clock starts once the message exists, so only the deliveries are timed, as wall time.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!Deliver(state, message)) return;
    }
    Report(state, DataSize(message), tarvelleSeconds,
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void BM_Curl64MiBAttachment(benchmark::State& state) {
    if (!peers->missing.empty()) return state.SkipWithError(peers->missing.c_str());
    ruzo::TMailMessage& message = LargeMessage();
    // The same message text, as a file for curl to upload; curl adds its own dots and end line.
    const QString path = peers->dir.filePath("message.eml");
    {
        // Written before the clock starts, header text then body: the same bytes that DataSize
        // counts.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return state.SkipWithError("cannot write message file");
        const klv::TDataOut write = [&file](std::string_view piece) {
            return file.write(piece.data(), static_cast<qint64>(piece.size())) ==
                   static_cast<qint64>(piece.size());
        };
        if (!write(message.GetHeaderText()) || !message.WriteBody(write))
            return state.SkipWithError("cannot write message file");
    }
    const QStringList args{"-s", "-S", "--url", QString("smtp://127.0.0.1:%1").arg(peers->port),
                           "--mail-from", "sender@example.com", "--mail-rcpt", "to@example.com",
                           "-T", path};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QProcess curl;
        curl.start(peers->curlPath, args);
        // A curl that runs past two minutes or exits non-zero skips the benchmark with its
        // standard error.
        if (!curl.waitForFinished(120000) || curl.exitCode() != 0)
            return state.SkipWithError(("curl failed: " + curl.readAllStandardError().toStdString()).c_str());
    }
    Report(state, DataSize(message), curlSeconds,
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void BM_Tarvelle1KiBMessage(benchmark::State& state) {
    if (!peers->missing.empty()) return state.SkipWithError(peers->missing.c_str());
    // A fresh message without attachment, built before the loop; each iteration connects anew, so
    // each time runs from connect to the last reply.
    const std::unique_ptr<ruzo::TMailMessage> message = BuildMessage(0);
    for (auto _ : state) {
        if (!Deliver(state, *message)) return;
    }
}

// Real time, since the work is in the sink and curl processes and in socket waits, not in this
// thread's CPU time.
BENCHMARK(BM_Tarvelle64MiBAttachment)->Iterations(kIterations)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Curl64MiBAttachment)->Iterations(kIterations)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tarvelle1KiBMessage)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Lives on main's stack for the whole run; StartSink runs before the benchmarks, which read
    // its port and `missing`.
    Peers local;
    peers = &local;
    StartSink();
    benchmark::RunSpecifiedBenchmarks();
    // For example, 0.6 s against curl's 0.5 s prints 1.20 times curl.
    if (tarvelleSeconds > 0 && curlSeconds > 0)
        std::printf("64 MiB attachment: %.3f s a message, curl %.3f s: %.2f times curl (goal <= 1.0)\n",
                    tarvelleSeconds, curlSeconds, tarvelleSeconds / curlSeconds);
    local.sink.terminate();
    if (!local.sink.waitForFinished(5000)) local.sink.kill();
    benchmark::Shutdown();
    return 0;
}
