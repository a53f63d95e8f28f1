#pragma once
// How the SMTP connection is protected: not at all, TLS from the first byte (RFC 8314) or
// STARTTLS (RFC 3207), and which server certificate is accepted. The certificate is always
// checked; a pinned fingerprint only replaces the chain and name checks by an exact match.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ruzo {

enum class TTlsMode : std::uint8_t { tmNone, tmImplicit, tmStartTls };

struct TTlsPolicy {
    TTlsMode Mode = TTlsMode::tmNone;
    std::string CaCertificates;  // PEM text trusted instead of the system's store; empty: the system's
    std::string Fingerprint;     // the 32 bytes of SHA-256 over the leaf's DER; empty: chain and name

    bool Wanted() const { return Mode != TTlsMode::tmNone; }
};

// «sha256:» and 64 hex digits, in any case, optionally with a colon between each pair of
// digits; the 32 bytes, or nothing when the text has another form.
std::optional<std::string> ParseFingerprint(std::string_view text);

}  // namespace ruzo
