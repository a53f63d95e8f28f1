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
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return (a | 0x20) == (b | 0x20); });
}

}  // namespace

bool IsFullyQualifiedName(std::string_view name) {
    if (name.size() > 253 || name.find('.') == std::string_view::npos) return false;
    std::string_view label;
    while (true) {
        const std::size_t dot = name.find('.');
        label = name.substr(0, dot);
        if (!IsLabel(label)) return false;
        if (dot == std::string_view::npos) break;
        name.remove_prefix(dot + 1);
    }
    return !std::all_of(label.begin(), label.end(), IsDigit);
}

std::string AddressLiteral(std::string_view address) {
    address = address.substr(0, address.find('%'));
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
