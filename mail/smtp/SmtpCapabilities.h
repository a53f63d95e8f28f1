#pragma once
// What a server offers, read from the lines of its reply to EHLO (RFC 5321 4.1.1.1): after the
// first line, which names the server, one service extension a line, a keyword and its
// parameters. A pure function of the lines, so a second EHLO (after a TLS handshake, say)
// simply gives a fresh record.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ruzo {

// An extension without a field of its own: the keyword in upper case, its parameters as sent.
struct TSmtpExtension {
    std::string Keyword;
    std::string Parameters;

    friend bool operator==(const TSmtpExtension&, const TSmtpExtension&) = default;
};

struct TSmtpCapabilities {
    bool StartTls = false;      // RFC 3207
    bool Size = false;          // RFC 1870: MAIL FROM takes SIZE=
    std::uint64_t SizeLimit = 0;  // the announced maximum in bytes; 0 for none
    bool EightBitMime = false;  // RFC 6152
    bool Pipelining = false;    // RFC 2920
    // RFC 4954 mechanisms, upper case, each once, in the order announced.
    std::vector<std::string> AuthMechanisms;
    std::vector<TSmtpExtension> Others;

    // True when the server announced a limit and `bytes` is above it.
    bool Exceeds(std::uint64_t bytes) const { return SizeLimit != 0 && bytes > SizeLimit; }

    friend bool operator==(const TSmtpCapabilities&, const TSmtpCapabilities&) = default;
};

// Reads the lines of a complete EHLO reply, codes included, as TSmtpReply keeps them.
// Keywords are matched without regard to case. A line that is no «ddd-keyword ...» or
// «ddd keyword ...» (a keyword starts with a letter or digit and holds letters, digits and
// hyphens) is skipped, and so is a SIZE whose parameter is not a number. SIZE without a number
// or with 0 announces no limit (RFC 1870); a number beyond 64 bits is taken as no limit too,
// as no message can reach it. Mechanisms also come in the old «AUTH=LOGIN PLAIN» form.
TSmtpCapabilities ReadCapabilities(std::span<const std::string> lines);

}  // namespace ruzo
