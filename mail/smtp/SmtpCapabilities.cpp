/*
 * Reads an EHLO reply into a TSmtpCapabilities record. ReadCapabilities skips the greeting and
 * passes every other line to ReadLine. ReadLine checks the shape of the reply code, splits off the
 * keyword, rewrites the old «AUTH=» form and sets the matching field. SIZE and AUTH parameters go
 * through their own parsers, and unknown keywords are kept with their parameters.
 */
#include "mail/smtp/SmtpCapabilities.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

namespace ruzo {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), Upper);
    return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// RFC 5321 4.1.1.1: ehlo-keyword = (ALPHA / DIGIT) *(ALPHA / DIGIT / "-").
bool IsKeyword(std::string_view word) {
    if (word.empty() || !(IsAlpha(word[0]) || IsDigit(word[0]))) return false;
    return std::all_of(word.begin(), word.end(),
                       [](char c) { return IsAlpha(c) || IsDigit(c) || c == '-'; });
}

// RFC 4422 3.1: 1 to 20 of upper-case letters, digits, "-" and "_" (matched without case).
bool IsMechanism(std::string_view word) {
    if (word.empty() || word.size() > 20) return false;
    return std::all_of(word.begin(), word.end(),
                       [](char c) { return IsAlpha(c) || IsDigit(c) || c == '-' || c == '_'; });
}

// The limit of «SIZE [number]»; nothing when the parameter is not a number.
std::optional<std::uint64_t> SizeLimitOf(std::string_view parameters) {
    // A bare SIZE returns 0, the value that means no limit.
    if (parameters.empty()) return 0;
    std::uint64_t value = 0;
    bool overflow = false;
    for (char c : parameters) {
        if (!IsDigit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // value * 10 + digit fits in 64 bits only while value ≤ (max − digit) / 10; past that the
        // limit becomes 0, but the later characters are still checked for digits.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
        else value = value * 10 + digit;
    }
    return overflow ? 0 : value;
}

void AddMechanisms(std::vector<std::string>& mechanisms, std::string_view parameters) {
    while (!parameters.empty()) {
        // find_first_of gives npos for the last word, and the clamp to the size lets substr take
        // all of it.
        const std::size_t end = std::min(parameters.find_first_of(" \t"), parameters.size());
        const std::string_view word = parameters.substr(0, end);
        // Trimming drops the whole run of blanks, so the next word starts at a non-blank.
        parameters = Trimmed(parameters.substr(end));
        if (!IsMechanism(word)) continue;
        std::string name = UpperCase(word);
        // Duplicates are dropped, so a mechanism listed on both an «AUTH=» line and a standard
        // line is kept once, where it first appeared.
        if (std::find(mechanisms.begin(), mechanisms.end(), name) == mechanisms.end())
            mechanisms.push_back(std::move(name));
    }
}

void ReadLine(TSmtpCapabilities& capabilities, std::string_view line) {
    // At least five characters: three digits, "-" or a blank, and one more.
    if (line.size() < 5 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2]) ||
        (line[3] != '-' && line[3] != ' '))
        return;
    const std::string_view text = Trimmed(line.substr(4));
    const std::size_t end = std::min(text.find_first_of(" \t"), text.size());
    std::string_view word = text.substr(0, end);
    std::string_view parameters = Trimmed(text.substr(end));
    // The form of drafts before RFC 2554, still sent beside the standard one: «AUTH=LOGIN».
    std::string legacy;
    // substr clamps for shorter words. Example: «AUTH=LOGIN PLAIN» becomes keyword «AUTH» with
    // parameters «LOGIN PLAIN»; legacy owns that text, because parameters only views it.
    if (UpperCase(word.substr(0, 5)) == "AUTH=") {
        legacy = std::string(word.substr(5)) + " " + std::string(parameters);
        word = word.substr(0, 4);
        parameters = legacy;
    }
    if (!IsKeyword(word)) return;
    const std::string keyword = UpperCase(word);
    if (keyword == "STARTTLS") {
        capabilities.StartTls = true;
    } else if (keyword == "SIZE") {
        const std::optional<std::uint64_t> limit = SizeLimitOf(parameters);
        // A SIZE with a non-numeric parameter leaves both Size fields as they were; a later valid
        // SIZE line replaces an earlier limit.
        if (!limit) return;
        capabilities.Size = true;
        capabilities.SizeLimit = *limit;
    } else if (keyword == "8BITMIME") {
        capabilities.EightBitMime = true;
    } else if (keyword == "PIPELINING") {
        capabilities.Pipelining = true;
    } else if (keyword == "AUTH") {
        AddMechanisms(capabilities.AuthMechanisms, parameters);
    } else {
        // Unknown keywords are stored in upper case, with their parameters trimmed of outer
        // blanks.
        capabilities.Others.push_back({keyword, std::string(parameters)});
    }
}

}  // namespace

TSmtpCapabilities ReadCapabilities(std::span<const std::string> lines) {
    TSmtpCapabilities capabilities;
    // The first line greets and names the server; it announces nothing.
    for (std::size_t i = 1; i < lines.size(); ++i) ReadLine(capabilities, lines[i]);
    return capabilities;
}

}  // namespace ruzo
