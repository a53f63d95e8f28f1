#include "app/SendingMode.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <iterator>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "app/Arguments.h"
#include "app/ProgressLine.h"
#include "app/SecretLookup.h"
#include "delivery/Compose.h"
#include "delivery/Delivery.h"
#include "mail/MailMessage.h"
#include "mail/smtp/SmtpClient.h"
#include "maildef/MailData.h"
#include "maildef/SendingChecks.h"
#include "support/Exceptions.h"
#include "support/FileIO.h"

namespace tvl {

namespace {

using ruzo::TSmtpCause;

bool IsTemporaryReply(const std::string& line) { return !line.empty() && line[0] == '4'; }

// Test seam: TARVELLE_TEST_TIMEOUT_MS (1 to 60000) shortens the reply time-out so tests of a
// stalling server end quickly, in place of --timeout; any other value keeps that.
void ApplyTestTimeOut(TDeliveryOptions& options) {
    const char* text = std::getenv("TARVELLE_TEST_TIMEOUT_MS");
    if (!text) return;
    const char* end = text + std::strlen(text);
    int ms = 0;
    const auto [last, error] = std::from_chars(text, end, ms);
    if (error != std::errc() || last != end || ms < 1 || ms > 60000) return;
    options.TimeOut = 1;
    options.TimeUnit = std::chrono::milliseconds(ms);
}

// The message as the delivery would hand it over after DATA, before transparency dots: the
// same composition, a Message-ID naming no connection.
void DumpMessage(const TMailData& data, TCharsetChoice charset, std::ostream& out) {
    const std::unique_ptr<ruzo::TMailMessage> message = ComposeMessage(data, {}, charset);
    message->PutMessageId("localhost");
    const klv::TDataOut write = [&out](std::string_view piece) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        return static_cast<bool>(out);
    };
    // Attachments are read from their files as they are written out, as for a send.
    if (!write(message->GetHeaderText()) || !message->WriteBody(write) || !out.flush())
        throw klv::EStreamError("メッセージを標準出力に書き込めません。");
}

// One line of the verbose dialogue. What the server says is escaped (it may hold terminal
// controls); the client's lines are printable already but go through the same escaping.
std::string DialogueLine(ruzo::TDialogueSide side, std::string_view line) {
    switch (side) {
        case ruzo::TDialogueSide::Client: return "C: " + ruzo::EscapeControls(line);
        case ruzo::TDialogueSide::Server: return "S: " + ruzo::EscapeControls(line);
        case ruzo::TDialogueSide::Data: return "C: <message data: " + std::string(line) + " bytes>";
        case ruzo::TDialogueSide::Tls: return "TLS: " + ruzo::EscapeControls(line);
    }
    return {};
}

// The progress line shows when asked for, or on a terminal unless refused; a pipe or a file
// (a cron job's mail) gets none.
bool ShowsProgress(TProgressChoice choice) {
    if (choice == TProgressChoice::Auto) return isatty(STDERR_FILENO) == 1;
    return choice == TProgressChoice::On;
}

// --body: the file, or standard input for "-", read whole.
void ReplaceBody(TMailData& data, const std::string& source) {
    if (source != "-") {
        data.ReplaceBody(klv::ReadWholeFile(source), source);
        return;
    }
    std::string bytes(std::istreambuf_iterator<char>(std::cin), {});
    if (std::cin.bad()) throw klv::EReadError("標準入力を読めません。");
    data.ReplaceBody(bytes, "標準入力");
}

// The definition with --body and the attachments, checked: every address, every ATTACH= file.
std::unique_ptr<TMailData> PreparedMail(const TCommandLine& command) {
    auto data = std::make_unique<TMailData>();
    std::vector<std::string> warnings;
    data->LoadDefinition(command.Definition, &warnings);
    for (const std::string& warning : warnings) std::cerr << "tarvelle: " << warning << "\n";
    if (!command.Body.empty()) ReplaceBody(*data, command.Body);
    CheckAttachLines(*data);
    AddAttachments(*data, command.Attachments, std::cerr);
    CheckAddresses(*data);
    return data;
}

}  // namespace

void AddAttachments(TMailData& data, const std::vector<std::string>& paths,
                    std::ostream& warnings) {
    namespace fs = std::filesystem;
    for (const std::string& path : paths) {
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (!fs::exists(status))
            warnings << "tarvelle: 警告: 添付ファイル \"" << path
                     << "\" が見つからないため、添付せずに送信します。\n";
        else if (fs::is_directory(status))
            warnings << "tarvelle: 警告: 添付ファイル \"" << path
                     << "\" はフォルダーのため、添付せずに送信します。\n";
        else
            data.FAttachFiles.push_back(path);
    }
}

TExitCode ExitCodeFor(const ruzo::TSmtpFailure& failure) {
    switch (failure.Cause) {
        case TSmtpCause::None: return ecDelivered;
        case TSmtpCause::ServerReply:
            return IsTemporaryReply(failure.ReplyLine) ? ecTemporary : ecRefused;
        case TSmtpCause::TimeOut:
        case TSmtpCause::SocketError:
        case TSmtpCause::Disconnected: return ecTemporary;
        case TSmtpCause::Refusal:
        case TSmtpCause::ReplyTooLong:
        case TSmtpCause::ReplyTooSlow:
        case TSmtpCause::Aborted:
        case TSmtpCause::Cancelled:
        case TSmtpCause::TooLarge:
        case TSmtpCause::Tls:
        case TSmtpCause::Auth: return ecRefused;
    }
    return ecRefused;
}

TExitCode RunSendingMode(const TCommandLine& command, std::ostream& dumpOut) {
    const std::unique_ptr<TMailData> data = PreparedMail(command);
    if (command.Mode == TRunMode::Dump) {
        DumpMessage(*data, command.Charset, dumpOut);
        return ecDelivered;
    }
    TDeliveryOptions options;
    options.TimeOut = command.TimeOut;
    options.Charset = command.Charset;
    options.DefinitionFolder = std::filesystem::path(command.Definition).parent_path().string();
    ApplyTestTimeOut(options);
    options.FindSecret = [&command](const std::string& user, const std::string& host, int port) {
        return FindSecret(command, user, host, port);
    };
    if (const std::string warning = LoginWarning(data->Utf8Settings()); !warning.empty())
        std::cerr << warning << "\n";
    // Sent without a From field and with the null sender of bounces, the mail would be refused
    // or misrouted.
    if (data->FFromAddress.empty()) {
        std::cerr << "tarvelle: " << data->Where("FROM=")
                  << "no sender: add FROM=\"name\"<address>\n";
        return ecRefused;
    }
    // From here on, standard error is written through the progress line, which clears itself
    // before any other line and when it goes, on every way out.
    TProgressLine progress(std::cerr, ShowsProgress(command.Progress));
    options.OnProgress = [&progress](QObject*, std::int64_t total, std::int64_t current) {
        progress.Report(total, current, std::chrono::steady_clock::now());
    };
    if (command.Verbose) {
        for (const std::string& path : data->AttachmentPaths())
            progress.Line("attachment: " + path);
        options.OnDialogue = [&progress](ruzo::TDialogueSide side, std::string_view line) {
            progress.Line(DialogueLine(side, line));
        };
    }
    TDelivery delivery(std::move(options));
    if (delivery.Send(*data)) return ecDelivered;
    const ruzo::TSmtpFailure& failure = delivery.LastFailure();
    progress.Line("送信に失敗しました。" + failure.Describe());
    return failure.Failed() ? ExitCodeFor(failure) : ecRefused;
}

}  // namespace tvl
