/*
 * Checks an address against the SMTP mailbox grammar with small recognizers. IsMailbox takes the
 * local part as either a leading quoted string or the text up to the first "@", which must then be
 * a dot-string. It checks the domain as a bracketed address literal or as dot-separated
 * letter-digit-hyphen labels. Length limits apply to the whole text, the local part, the domain
 * and each label, and the text is accepted or refused without change.
 */
#include "maildef/Mailbox.h"

#include <arpa/inet.h>

#include <string>

namespace tvl {

namespace {

constexpr std::size_t kMaxLocalPart = 64;
constexpr std::size_t kMaxDomain = 255;
constexpr std::size_t kMaxLabel = 63;
constexpr std::size_t kMaxMailbox = 254;  // a path of 256 octets, angle brackets included

bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetDig(char c) { return IsAlpha(c) || IsDigit(c); }

bool IsAtext(char c) {
    return IsLetDig(c) || std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

// Atoms of atext joined by single dots.
bool IsDotString(std::string_view text) {
    bool atomStart = true;
    for (char c : text) {
        if (c == '.') {
            if (atomStart) return false;
            atomStart = true;
        } else if (IsAtext(c)) {
            atomStart = false;
        } else {
            return false;
        }
    }
    // A trailing dot or empty text leaves atomStart set and fails: "a.b" passes, but "a." and ""
    // do not.
    return !atomStart;
}

// The length of the quoted-string at the start of text, 0 when there is none.
std::size_t QuotedStringLength(std::string_view text) {
    if (text.empty() || text[0] != '"') return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') return i + 1;
        if (c == '\\') {
            // The character after a backslash is skipped, so an escaped quote does not close the
            // string; a backslash at the end, or one before a control character, fails.
            if (++i == text.size() || text[i] < 32 || text[i] > 126) return 0;
        } else if (c < 32 || c > 126) {
            return 0;
        }
    }
    return 0;
}

// Let-dig [*(ALPHA / DIGIT / "-") Let-dig]
bool IsLdhLabel(std::string_view label) {
    if (label.empty() || label.size() > kMaxLabel) return false;
    if (!IsLetDig(label.front()) || !IsLetDig(label.back())) return false;
    for (char c : label)
        if (!IsLetDig(c) && c != '-') return false;
    return true;
}

bool IsDomain(std::string_view domain) {
    if (domain.size() > kMaxDomain) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = domain.find('.', start);
        // For the last label dot is npos, and substr clamps the wrapped count to the rest of the
        // text. An empty label from "a..b", or from a leading or trailing dot, fails IsLdhLabel.
        if (!IsLdhLabel(domain.substr(start, dot - start))) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

// Four decimal numbers of one to three digits, 0 to 255, joined by dots.
bool IsIPv4Literal(std::string_view text) {
    int parts = 0;
    std::size_t i = 0;
    while (parts < 4) {
        int value = 0;
        std::size_t digits = 0;
        // At most three digits are taken per part, so "0255" stops after "025" with the value 25
        // and then fails the dot check.
        for (; i < text.size() && IsDigit(text[i]) && digits < 3; ++i, ++digits)
            value = value * 10 + (text[i] - '0');
        if (digits == 0 || value > 255) return false;
        if (++parts < 4) {
            if (i == text.size() || text[i] != '.') return false;
            ++i;
        }
    }
    return i == text.size();
}

bool IsIPv6Literal(std::string_view text) {
    for (char c : text)
        if (!(IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.'))
            return false;
    unsigned char address[16];
    // inet_pton needs a NUL-terminated string, hence the copy.
    return inet_pton(AF_INET6, std::string(text).c_str(), address) == 1;
}

bool IsNoCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((IsAlpha(text[i]) ? (text[i] | 0x20) : text[i]) != lower[i]) return false;
    return true;
}

// What stands between "[" and "]".
bool IsAddressLiteral(std::string_view text) {
    if (IsIPv4Literal(text)) return true;
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view tag = text.substr(0, colon);
    const std::string_view content = text.substr(colon + 1);
    if (IsNoCase(tag, "ipv6")) return IsIPv6Literal(content);
    // General-address-literal: a standardized tag, ":", one or more dcontent. Tags are names
    // (a bare IPv6 address would pass as tag "2001"): a letter first.
    if (!IsLdhLabel(tag) || !IsAlpha(tag.front()) || content.empty()) return false;
    for (char c : content)
        if (c < 33 || c > 126 || c == '[' || c == '\\' || c == ']') return false;
    return true;
}

}  // namespace

bool IsMailbox(std::string_view text) {
    if (text.size() > kMaxMailbox) return false;
    std::size_t localSize = QuotedStringLength(text);
    if (localSize == 0) {
        localSize = text.find('@');
        if (localSize == std::string_view::npos || !IsDotString(text.substr(0, localSize)))
            return false;
    }
    // The "@" must follow the local part directly and have something after it. "\"a b\"x@y" fails
    // here because its quoted string ends before the "x", and a 65-octet local part fails too.
    if (localSize > kMaxLocalPart || localSize >= text.size() || text[localSize] != '@')
        return false;
    const std::string_view domain = text.substr(localSize + 1);
    if (domain.size() >= 2 && domain.front() == '[' && domain.back() == ']')
        return IsAddressLiteral(domain.substr(1, domain.size() - 2));
    return IsDomain(domain);
}

}  // namespace tvl
