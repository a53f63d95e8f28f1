/*
 * Trims byte strings in either encoding and writes quoted text. FullTrim strips leading blanks and
 * full-width spaces in alternation, then finds the end with a forward walk by CharLength. IsBlank
 * is FullTrim coming out empty. QuotedText only doubles inner quotes.
 */
#include "support/TextRoutines.h"

#include "support/Mbcs.h"

namespace klv {

namespace {

constexpr std::string_view FullWidthSpace(TTextEncoding encoding) {
    return encoding == TTextEncoding::Utf8 ? "\xE3\x80\x80" : "\x81\x40";
}

// Unlike StringList's own test, NUL counts as a blank here.
bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string_view TrimView(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && IsBlankByte(text[first])) ++first;
    std::size_t last = text.size();
    while (last > first && IsBlankByte(text[last - 1])) --last;
    return text.substr(first, last - first);
}

}  // namespace

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

std::string FullTrim(std::string_view text, TTextEncoding encoding) {
    const std::string_view space = FullWidthSpace(encoding);
    std::string_view r = TrimView(text);
    while (r.starts_with(space)) r = TrimView(r.substr(space.size()));
    // One forward pass finds where the last character that is neither a blank nor a
    // full-width space ends: stepping backwards could land on the second byte of a character.
    std::size_t end = 0;
    // A Windows-31J example is "A", then 0x81 0x40, then a space. The steps are 1, 2 and 1 bytes
    // long, and only "A" moves end, to 1, so the result is "A". A full-width space between
    // characters is kept.
    for (std::size_t i = 0; i < r.size();) {
        std::size_t n = CharLength(r, i, encoding);
        if (!(n == 1 && IsBlankByte(r[i])) && r.substr(i, n) != space) end = i + n;
        i += n;
    }
    return std::string(r.substr(0, end));
}

bool IsBlank(std::string_view text, TTextEncoding encoding) {
    return FullTrim(text, encoding).empty();
}

// With doTrim only bytes 0x00-0x20 are trimmed, not full-width spaces. For example a"b becomes
// "a""b".
std::string QuotedText(std::string_view text, bool addSeparator, bool doTrim) {
    std::string_view source = doTrim ? TrimView(text) : text;
    std::string r;
    // Four bytes cover the two quotes and the separator; each inner quote adds one more byte.
    r.reserve(source.size() + 4);
    r += '"';
    for (char c : source) {
        if (c == '"') r += '"';
        r += c;
    }
    r += '"';
    if (addSeparator) r += ", ";
    return r;
}

}  // namespace klv
