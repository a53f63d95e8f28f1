/*
 * Turns SMTPSECURITY=, SMTPCAFILE=, SMTPFINGERPRINT= and the port into a TLS policy, and suggests
 * setting changes after a failed delivery. Each helper gives an empty result for an empty setting
 * and throws for a value it cannot use. TlsPolicyOf runs them in the order mode, CA file,
 * fingerprint, so a bad SMTPSECURITY= is reported before the files or the fingerprint are looked
 * at. TlsHintFor returns the first hint whose case matches.
 */
#include "delivery/TlsSettings.h"

#include <QSslCertificate>
#include <filesystem>

#include "mail/smtp/SmtpFailure.h"
#include "support/Exceptions.h"
#include "support/FileIO.h"

namespace tvl {

namespace {

constexpr int kImplicitTlsPort = 465;

// Absent, a login asks for protection: a secret never goes in clear unless "none" says so.
ruzo::TTlsMode ModeOf(const std::string& security, int port, bool login) {
    // With SMTPSECURITY= empty: port 465 gives implicit TLS whether or not a user is set; port 587
    // with a user gives STARTTLS; port 25 without a user gives plain SMTP.
    if (security.empty()) {
        if (port == kImplicitTlsPort) return ruzo::TTlsMode::tmImplicit;
        return login ? ruzo::TTlsMode::tmStartTls : ruzo::TTlsMode::tmNone;
    }
    if (security == "tls") return ruzo::TTlsMode::tmImplicit;
    if (security == "starttls") return ruzo::TTlsMode::tmStartTls;
    if (security == "none") return ruzo::TTlsMode::tmNone;
    throw klv::EConvertError("SMTPSECURITY=: \"" + ruzo::EscapeControls(security) +
                             "\" is none of tls, starttls, none");
}

std::string CaCertificatesOf(const std::string& caFile, const std::string& definitionFolder) {
    if (caFile.empty()) return {};
    std::filesystem::path path(caFile);
    // A relative path is taken from the definition's folder, not the working directory: "ca.pem"
    // with folder "/home/x/defs" reads "/home/x/defs/ca.pem".
    if (path.is_relative()) path = std::filesystem::path(definitionFolder) / path;
    std::string pem;
    try {
        pem = klv::ReadWholeFile(path.string());
    } catch (const klv::EFOpenError&) {
        // Rethrown so the message names SMTPCAFILE= and the resolved path, with control characters
        // escaped.
        throw klv::EFOpenError("SMTPCAFILE=: \"" + ruzo::EscapeControls(path.string()) + "\" cannot be read");
    }
    const QByteArray bytes(pem.data(), static_cast<qsizetype>(pem.size()));
    // The PEM text must parse to at least one certificate; the whole text as read is what is
    // returned.
    if (QSslCertificate::fromData(bytes, QSsl::Pem).isEmpty())
        throw klv::EFOpenError("SMTPCAFILE=: \"" + ruzo::EscapeControls(path.string()) +
                               "\" holds no PEM certificate");
    return pem;
}

std::string FingerprintOf(const std::string& text) {
    if (text.empty()) return {};
    const std::optional<std::string> bytes = ruzo::ParseFingerprint(text);
    if (!bytes)
        throw klv::EConvertError("SMTPFINGERPRINT=: \"" + ruzo::EscapeControls(text) +
                                 "\" is not sha256: followed by 64 hex digits");
    return *bytes;
}

}  // namespace

ruzo::TTlsPolicy TlsPolicyOf(const TConnectionSettings& settings, int port,
                             const std::string& definitionFolder) {
    ruzo::TTlsPolicy policy;
    // A non-empty SMTPUSER= counts as a login, which makes an unset SMTPSECURITY= ask for
    // STARTTLS.
    policy.Mode = ModeOf(settings.Security, port, !settings.User.empty());
    policy.CaCertificates = CaCertificatesOf(settings.CaFile, definitionFolder);
    policy.Fingerprint = FingerprintOf(settings.Fingerprint);
    return policy;
}

std::string TlsHintFor(const ruzo::TSmtpFailure& failure, const TConnectionSettings& settings,
                       const ruzo::TTlsPolicy& policy, int port, bool offeredStartTls) {
    using ruzo::TSmtpCause;
    // RFC 8314 3.3: a server on port 465 waits for our handshake, so a plain client hears no
    // greeting.
    if (policy.Mode == ruzo::TTlsMode::tmNone && port == kImplicitTlsPort &&
        failure.Step == ruzo::SmtpStep::Greeting && failure.Cause == TSmtpCause::TimeOut)
        return "port 465 expects TLS from the first byte: SMTPSECURITY=tls";
    // A handshake that fails on its first record met a server that speaks first, in clear.
    if (policy.Mode == ruzo::TTlsMode::tmImplicit && failure.Cause == TSmtpCause::Tls &&
        failure.SocketErrorKind == ruzo::TErrorEvent::eeHandshake)
        return "the server speaks plain SMTP first: use SMTPSECURITY=starttls";
    // RFC 3207 4: 530 asks for STARTTLS first.
    if (settings.Security.empty() && failure.Cause == TSmtpCause::ServerReply &&
        ruzo::ReplyCode(failure.ReplyLine) == 530 && offeredStartTls)
        return "use SMTPSECURITY=starttls";
    // Any failure that matches none of the three cases gets no hint.
    return {};
}

}  // namespace tvl
