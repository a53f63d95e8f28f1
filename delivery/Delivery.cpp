#include "delivery/Delivery.h"

#include <memory>

#include "delivery/Compose.h"
#include "delivery/TlsSettings.h"
#include "mail/smtp/HeloName.h"
#include "support/Exceptions.h"

namespace tvl {

namespace {

// The SMTPHELO= name as the client gives it, empty for the machine's own. A name that EHLO
// cannot carry is refused before anything is composed or connects.
std::string EhloNameOf(const TConnectionSettings& settings) {
    if (!settings.Helo.empty() && !ruzo::IsEhloArgument(settings.Helo))
        throw klv::EConvertError("SMTPHELO=: \"" + ruzo::EscapeControls(settings.Helo) +
                                 "\" is not a host name or an address literal");
    return settings.Helo;
}

// A setting's error (its message starts with the key) again, with «PATH:LINE: » of the key's
// line in front when the definition was read from a file.
template <class TError>
[[noreturn]] void RaiseAtLine(const TMailData& data, const TError& error) {
    const std::string_view text = error.what();
    throw TError(data.Where(text.substr(0, text.find(':'))) + std::string(text));
}

}  // namespace

ruzo::TSmtpLogin TDelivery::LoginFor(const TMailData& data, const TConnectionSettings& settings) const {
    if (settings.User.empty()) return {};
    if (!FOptions.FindSecret) throw klv::ESecretError(
            "SMTPUSER=: ここではパスワードを探せません。コマンドラインの tarvelle で送信してください。");
    return LoginOf(settings, FOptions.FindSecret(settings.User, data.Utf8(data.FSMTPServer),
                                                 data.FSMTPPort));
}

bool TDelivery::Send(const TMailData& data) {
    FLastFailure = {};
    const TConnectionSettings settings = data.Utf8Settings();
    std::string ehloName;
    ruzo::TTlsPolicy policy;
    try {
        ehloName = EhloNameOf(data.FSettings);
        policy = TlsPolicyOf(settings, data.FSMTPPort, FOptions.DefinitionFolder);
        // A misspelt mechanism is reported before anyone is asked for a secret.
        if (!data.FSettings.User.empty()) MechanismOf(data.FSettings);
    } catch (const klv::EConvertError& e) {
        RaiseAtLine(data, e);
    } catch (const klv::EFOpenError& e) {
        RaiseAtLine(data, e);
    }
    // A secret lookup may let events through (a keyring that waits): a cancel there is kept.
    FCancelledEarly = false;
    ruzo::TSmtpLogin login = LoginFor(data, settings);
    // Composed before anything connects, so the server never waits on the rebuild.
    auto message = ComposeMessage(data, FOptions.Environment, FOptions.Charset);
    if (FCancelledEarly) {
        FLastFailure.Cause = ruzo::TSmtpCause::Cancelled;
        return false;
    }
    auto client = std::make_unique<ruzo::TSMTPClient>();
    client->Name = "SMTP";
    client->EhloName = ehloName;
    client->MailMessage = message.get();
    client->SetTimeOut(FOptions.TimeOut);
    client->Conversation().SetTimeUnit(FOptions.TimeUnit);
    client->SetOnProgress(FOptions.OnProgress);
    client->OnDialogue = FOptions.OnDialogue;
    client->Conversation().OnDataEnd = [this] {
        FCancellable = nullptr;
        if (FOptions.OnDataEnd) FOptions.OnDataEnd();
    };
    FCancellable = client.get();
    // However Send ends, nothing is left to cancel.
    const struct TNotCancellable {
        ruzo::TSMTPClient*& Client;
        ~TNotCancellable() { Client = nullptr; }
    } notCancellable{FCancellable};

    client->Host = data.FSMTPServer;
    client->Port = data.FSMTPPort;
    client->Tls = policy;
    client->Login = std::move(login);
    try {
        client->OpenSession();
    } catch (...) {
        FLastFailure = client->LastFailure();
        throw;
    }
    bool delivered = client->SendMailMessage();
    FLastFailure = client->LastFailure();
    FLastFailure.Hint = LoginHintFor(FLastFailure, data.FSettings);
    if (FLastFailure.Hint.empty())
        FLastFailure.Hint = TlsHintFor(FLastFailure, data.FSettings, policy, data.FSMTPPort,
                                       client->Capabilities().StartTls);
    client->Quit();
    // The client goes first: it refers to the message.
    client.reset();
    return delivered;
}

// Without a client, Send has not connected yet (the flag stops it), or the client is past its
// end-of-data line or gone (the next Send clears the flag).
void TDelivery::Cancel() {
    if (FCancellable)
        FCancellable->Conversation().Cancel();
    else
        FCancelledEarly = true;
}

}  // namespace tvl
