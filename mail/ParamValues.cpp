/*
 * Builds MIME parameter values: a printable-ASCII check and backslash quoting for plain text, and
 * the RFC 2231 extended form for any other text. EncodedChars splits the text into per-character
 * percent-encoded strings. ExtendedParams joins those behind the «UTF-8''» prefix and, when
 * LineLength shows the single line would pass kFoldWidth, splits them into numbered pieces at
 * character boundaries.
 */
#include "mail/ParamValues.h"

#include <algorithm>

#include "mail/HeaderFold.h"

namespace ruzo {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::string_view kCharsetPrefix = "UTF-8''";

// Printable ASCII but for the space, "*", "'", "%" and the MIME specials.
bool IsAttributeChar(unsigned char c) {
    // Letters, digits and marks such as «!», «-», «.» and «_» stay literal, and «%» is escaped
    // because it introduces the %XX form.
    return c > 0x20 && c < 0x7F && std::string_view("*'%()<>@,;:\\\"/[]?=").find(static_cast<char>(c)) ==
                                         std::string_view::npos;
}

// The percent-encoded forms of the UTF-8 characters of text, one item a character; a byte
// that starts no sequence is a character of its own.
std::vector<std::string> EncodedChars(std::string_view text) {
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        const auto lead = static_cast<unsigned char>(text[i]);
        // Only a byte of 0xC0 or above gathers following 10xxxxxx bytes, at most three, and it
        // stops at the first byte that is not one; any other byte stands alone.
        if (lead >= 0xC0) {
            while (i + n < text.size() && n < 4 &&
                   (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
                ++n;
        }
        std::string encoded;
        for (std::size_t k = i; k < i + n; ++k) {
            const auto c = static_cast<unsigned char>(text[k]);
            if (IsAttributeChar(c)) {
                encoded += static_cast<char>(c);
            } else {
                encoded += '%';
                // The byte 0xC3, for example, becomes «%C3», in upper-case hex.
                encoded += kHexDigits[c >> 4];
                encoded += kHexDigits[c & 0x0F];
            }
        }
        chars.push_back(std::move(encoded));
        i += n;
    }
    return chars;
}

// A parameter's line when folded before it: « name=value;».
std::size_t LineLength(std::string_view name, std::size_t valueLength) {
    // The three 1s are the leading space, the «=» and the closing «;».
    return 1 + name.size() + 1 + valueLength + 1;
}

}  // namespace

bool IsPrintableAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c >= 0x20 && c < 0x7F;
    });
}

std::string QuotedString(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        // Only «"» and «\» get a backslash; all other bytes, control characters included, are
        // copied as they are.
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::vector<std::pair<std::string, std::string>> ExtendedParams(std::string_view param,
                                                                std::string_view utf8) {
    const std::vector<std::string> chars = EncodedChars(utf8);
    std::string whole(kCharsetPrefix);
    for (const std::string& c : chars) whole += c;
    const std::string single = std::string(param) + "*";
    // A param «filename» becomes «filename*», and a 60-byte value gives a line of 1+9+1+60+1 = 72,
    // which is one pair when that is within kFoldWidth.
    if (LineLength(single, whole.size()) <= kFoldWidth) return {{single, whole}};

    std::vector<std::pair<std::string, std::string>> pieces;
    std::string value(kCharsetPrefix);
    for (std::size_t i = 0; i < chars.size();) {
        // Pieces are numbered from 0, and only piece 0 carries the UTF-8'' prefix, since value is
        // cleared after each push.
        const std::string name = std::string(param) + "*" + std::to_string(pieces.size()) + "*";
        std::size_t taken = 0;
        while (i < chars.size() &&
               (taken == 0 || LineLength(name, value.size() + chars[i].size()) <= kFoldWidth)) {
            value += chars[i++];
            ++taken;
        }
        pieces.push_back({name, std::move(value)});
        // value was moved from, and clear() leaves it empty for the next piece.
        value.clear();
    }
    return pieces;
}

}  // namespace ruzo
