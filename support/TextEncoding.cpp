/*
 * Converts a text written in a definition file's encoding to UTF-8, and guesses that encoding from
 * the raw bytes. DetectEncoding compares how far FirstNonUtf8 and FirstNonWindows31J read into the
 * text, npos meaning all of it. InvalidAt turns the stopping offset into a line and column,
 * splitting lines with ForEachLine as every line reader does.
 */
#include "support/TextEncoding.h"

#include <algorithm>

#include "support/Codec.h"
#include "support/Exceptions.h"
#include "support/TextLines.h"

namespace klv {

namespace {

bool HasNonAscii(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
}

// The line and column of the byte at pos, which is no line end.
TInvalidByte InvalidAt(std::string_view bytes, std::size_t pos) {
    TInvalidByte place;
    place.Byte = static_cast<unsigned char>(bytes[pos]);
    std::size_t lineStart = 0;
    ForEachLine(bytes, [&](std::string_view line) {
        const auto start = static_cast<std::size_t>(line.data() - bytes.data());
        if (start > pos) return;
        ++place.Line;
        lineStart = start;
    });
    place.Column = pos - lineStart + 1;
    return place;
}

}  // namespace

std::string Utf8From(TTextEncoding encoding, std::string_view text) {
    switch (encoding) {
        case TTextEncoding::Windows31J: return Utf8FromWindows31J(text);
        case TTextEncoding::Utf8: return std::string(text);
    }
    // Reached only for a value outside the two enumerators.
    throw EEncodingError("unknown text encoding");
}

TDetectedEncoding DetectEncoding(std::string_view bytes) {
    const std::size_t utf8Stop = FirstNonUtf8(bytes);
    const bool byteOrderMark = bytes.starts_with(kUtf8ByteOrderMark);
    // ASCII-only text without a byte order mark is not taken as UTF-8 here; it falls through to
    // Windows-31J.
    if (utf8Stop == std::string_view::npos && (byteOrderMark || HasNonAscii(bytes)))
        return {TTextEncoding::Utf8, byteOrderMark, std::nullopt};
    if (byteOrderMark) return {TTextEncoding::Utf8, true, InvalidAt(bytes, utf8Stop)};
    const std::size_t windowsStop = FirstNonWindows31J(bytes);
    if (windowsStop == std::string_view::npos) return {};
    // Neither: utf8Stop is set, as a text of ASCII bytes alone is Windows-31J.
    if (utf8Stop > windowsStop) return {TTextEncoding::Utf8, false, InvalidAt(bytes, utf8Stop)};
    return {TTextEncoding::Windows31J, false, InvalidAt(bytes, windowsStop)};
}

}  // namespace klv
