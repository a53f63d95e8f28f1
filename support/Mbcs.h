#pragma once
// Character stepping in byte strings. In Windows-31J (code page 932) a lead byte 0x81-0x9F or
// 0xE0-0xFC starts a two-byte character; in UTF-8 a character takes one to four bytes.
#include <cstddef>
#include <string_view>

#include "support/TextEncoding.h"
#include "support/Utf8.h"

namespace klv {

constexpr bool IsLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

constexpr bool IsTrailByte(unsigned char c) {
    return c >= 0x40 && c <= 0xFC && c != 0x7F;
}

// Length in bytes (1 or 2) of the Windows-31J character that starts at byte i. A lead byte
// without a valid second byte counts alone, so a quote or line end after it is never swallowed.
constexpr std::size_t CharLength(std::string_view text, std::size_t i) {
    if (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() &&
        IsTrailByte(static_cast<unsigned char>(text[i + 1])))
        return 2;
    return 1;
}

// Length in bytes of the character that starts at byte i in `encoding`; a byte that starts no
// well-formed character counts alone.
constexpr std::size_t CharLength(std::string_view text, std::size_t i, TTextEncoding encoding) {
    if (encoding == TTextEncoding::Windows31J) return CharLength(text, i);
    char32_t cp = 0;
    const std::size_t n = DecodeUtf8(text, i, cp);
    return n == 0 ? 1 : n;
}

}  // namespace klv
