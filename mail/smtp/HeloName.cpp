/*
 * Chooses the name sent in EHLO and HELO. The host name is used only when it passes the label and
 * length checks here and its last label is not all digits; otherwise an address literal is built
 * from the local address.
 */
#include "mail/smtp/HeloName.h"

#include <algorithm>

namespace ruzo {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetterOrDigit(char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsLabel(std::string_view label) {
    if (label.empty() || label.size() > 63) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    return std::all_of(label.begin(), label.end(),
                       [](char c) { return IsLetterOrDigit(c) || c == '-'; });
}

bool IsStartOfIgnoreCase(std::string_view text, std::string_view prefix) {
    // OR-ing 0x20 maps upper-case ASCII letters onto lower case, so the prefix matches in either
    // case.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return (a | 0x20) == (b | 0x20); });
}

// Labels joined by dots, 253 bytes at most.
bool IsDomain(std::string_view name) {
    if (name.size() > 253) return false;
    // substr(0, npos) takes the rest, so the last label is checked before the loop returns; a
    // leading, trailing or doubled dot yields an empty label and fails.
    while (true) {
        const std::size_t dot = name.find('.');
        if (!IsLabel(name.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        name.remove_prefix(dot + 1);
    }
}

}  // namespace

bool IsFullyQualifiedName(std::string_view name) {
    if (name.find('.') == std::string_view::npos || !IsDomain(name)) return false;
    const std::string_view last = name.substr(name.rfind('.') + 1);
    return !std::all_of(last.begin(), last.end(), IsDigit);
}

bool IsEhloArgument(std::string_view name) {
    // Without brackets a single label is enough, unlike IsFullyQualifiedName.
    if (!name.starts_with('[')) return IsDomain(name);
    // RFC 5321 4.1.3: an address literal; its content is the server's to judge.
    if (name.size() < 3 || !name.ends_with(']')) return false;
    const std::string_view inside = name.substr(1, name.size() - 2);
    return std::all_of(inside.begin(), inside.end(), [](char c) {
        return c > ' ' && c < 0x7F && c != '[' && c != ']' && c != '\\';
    });
}

std::string AddressLiteral(std::string_view address) {
    // Example: «fe80::1%eth0» loses its zone and, as it still holds a colon, becomes
    // «[IPv6:fe80::1]».
    address = address.substr(0, address.find('%'));
    // Seven is the length of "::ffff:"; the dot tells a mapped IPv4 address from a plain IPv6
    // address that starts with that prefix.
    if (IsStartOfIgnoreCase(address, "::ffff:") && address.find('.') != std::string_view::npos)
        address.remove_prefix(7);
    if (address.find(':') != std::string_view::npos) return "[IPv6:" + std::string(address) + "]";
    return "[" + std::string(address) + "]";
}

std::string HeloName(std::string_view hostName, std::string_view localAddress) {
    if (IsFullyQualifiedName(hostName)) return std::string(hostName);
    return AddressLiteral(localAddress);
}

}  // namespace ruzo
