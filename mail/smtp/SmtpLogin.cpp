// The login of TSMTPClient (RFC 4954): the mechanism, the AUTH exchange with its 334 rounds,
// and the dialogue lines that stand in for what is sent.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "mail/smtp/SmtpClient.h"

namespace ruzo {

namespace {

constexpr std::string_view kHidden = "<credentials hidden>";

bool IsChallenge(const TWaitOutcome& outcome) {
    return outcome.End == TWaitEnd::Reply && outcome.Reply.Code() == 334;
}

// The text after «334 », base64 in every mechanism here.
std::string_view ChallengeText(std::string_view line) { return line.substr(std::min<std::size_t>(4, line.size())); }

}  // namespace

bool TSMTPClient::LogIn() {
    const bool loggedIn = Authenticate();
    Login.Secret.Clear();
    return loggedIn;
}

bool TSMTPClient::Authenticate() {
    FFailure = {};
    // The client's own rule comes first, whatever the server offers.
    if (!FTalk->Encrypted() && !Login.AllowWithoutTls)
        return AuthRefused(Login.Mechanism, "the connection is not protected by TLS; a login is sent only through TLS");
    // A secret wiped by an earlier attempt must not turn into a login with an empty password.
    if (Login.Secret.Empty()) return AuthRefused(Login.Mechanism, "no password or token to log in with");
    const std::vector<std::string>& offered = FCapabilities.AuthMechanisms;
    if (offered.empty()) return AuthRefused(Login.Mechanism, "the server offers no AUTH");
    const std::optional<TAuthMechanism> mechanism = ChosenMechanism();
    if (!mechanism) {
        std::string text = "the server offers AUTH";
        for (const std::string& name : offered) text += " " + EscapeControls(name);
        text += ", not ";
        text += Login.Mechanism ? AuthMechanismName(*Login.Mechanism) : "PLAIN or LOGIN";
        return AuthRefused(Login.Mechanism, std::move(text));
    }
    return Converse(*mechanism);
}

std::optional<TAuthMechanism> TSMTPClient::ChosenMechanism() const {
    const auto offers = [this](TAuthMechanism mechanism) {
        return std::ranges::find(FCapabilities.AuthMechanisms, AuthMechanismName(mechanism)) !=
               FCapabilities.AuthMechanisms.end();
    };
    if (Login.Mechanism) return offers(*Login.Mechanism) ? Login.Mechanism : std::nullopt;
    for (TAuthMechanism mechanism : {TAuthMechanism::Plain, TAuthMechanism::Login}) {
        if (offers(mechanism)) return mechanism;
    }
    return std::nullopt;
}

// One attempt: a refusal is final, as trying mechanism after mechanism may lock the account.
bool TSMTPClient::Converse(TAuthMechanism mechanism) {
    const std::string command = "AUTH " + std::string(AuthMechanismName(mechanism));
    const std::optional<klv::TSecret> initial = InitialResponse(mechanism);
    const TWaitOutcome* outcome = initial ? &ExchangeSecret(command + " " + std::string(kHidden), command + " ", *initial)
                                          : &Exchange(command);
    // Answer() has a response for at most two rounds, which bounds the loop.
    for (int round = 0; IsChallenge(*outcome); ++round) {
        const std::optional<klv::TSecret> answer =
            Answer(mechanism, round, ChallengeText(outcome->Reply.LastLine()));
        if (!answer) {
            return AuthFailed(mechanism, *outcome,
                              mechanism == TAuthMechanism::CramMd5 && round == 0
                                  ? "a challenge that is empty or not base64"
                                  : "a challenge the mechanism has no response for");
        }
        outcome = &ExchangeSecret(kHidden, "", *answer);
    }
    return IsSuccess(SmtpStep::Auth, *outcome) || AuthFailed(mechanism, *outcome);
}

// RFC 4954 4: the first response goes on the AUTH line where the mechanism starts with one.
std::optional<klv::TSecret> TSMTPClient::InitialResponse(TAuthMechanism mechanism) const {
    switch (mechanism) {
        case TAuthMechanism::Plain: return PlainResponse(Login.User, Login.Secret);
        case TAuthMechanism::XOAuth2: return XOAuth2Response(Login.User, Login.Secret);
        case TAuthMechanism::OAuthBearer: return OAuthBearerResponse(Login.User, Login.Secret, Host, Port);
        case TAuthMechanism::Login:
        case TAuthMechanism::CramMd5: break;
    }
    return std::nullopt;
}

// The response to the server's 334 number `round` (from 0); nothing where the mechanism has none.
std::optional<klv::TSecret> TSMTPClient::Answer(TAuthMechanism mechanism, int round,
                                                std::string_view challenge) const {
    switch (mechanism) {
        case TAuthMechanism::Login:
            if (round == 0) return Base64Secret(Login.User);
            if (round == 1) return Base64Secret(Login.Secret.View());
            break;
        case TAuthMechanism::CramMd5:
            if (round == 0) return CramMd5Response(Login.User, Login.Secret, challenge);
            break;
        // A refused token comes back as a 334 with the error as base64 JSON; this answer ends
        // the exchange, and the final reply (a 5xx) follows.
        case TAuthMechanism::XOAuth2:
            if (round == 0) return klv::TSecret();
            break;
        case TAuthMechanism::OAuthBearer:  // RFC 7628 3.2.3: a single 0x01
            if (round == 0) return klv::TSecret(std::string("AQ=="));
            break;
        case TAuthMechanism::Plain: break;
    }
    return std::nullopt;
}

// «AUTH PLAIN as report@example.jp (password from ~/.netrc)»; the mechanism left out when
// none was chosen.
std::string TSMTPClient::LoginText(std::optional<TAuthMechanism> mechanism) const {
    std::string text = "AUTH";
    if (mechanism) text += " " + std::string(AuthMechanismName(*mechanism));
    text += " as " + EscapeControls(Login.User);
    if (!Login.SecretSource.empty()) text += " (" + Login.SecretSource + ")";
    return text;
}

bool TSMTPClient::AuthRefused(std::optional<TAuthMechanism> mechanism, std::string text) {
    FFailure = {};
    FFailure.Step = SmtpStep::Auth;
    FFailure.Cause = TSmtpCause::Auth;
    FFailure.Text = std::move(text);
    FFailure.StepText = LoginText(mechanism);
    return false;
}

bool TSMTPClient::AuthFailed(TAuthMechanism mechanism, const TWaitOutcome& outcome, std::string text) {
    FFailure = FailureOf(SmtpStep::Auth, outcome);
    // A TLS failure on the way belongs to TLS, not to the login.
    if (FFailure.Step == SmtpStep::Auth) FFailure.StepText = LoginText(mechanism);
    if (!text.empty()) FFailure.Text = std::move(text);
    return false;
}

const TWaitOutcome& TSMTPClient::ExchangeSecret(std::string_view shown, std::string_view head,
                                                const klv::TSecret& response) {
    Observe(TDialogueSide::Client, shown);
    // Sized once, so no growth leaves a copy of the response behind.
    std::string line;
    line.reserve(head.size() + response.View().size() + 2);
    line.append(head).append(response.View()).append("\r\n");
    FTalk->Talk(line);
    klv::WipeString(line);
    return Awaited();
}

}  // namespace ruzo
