#pragma once
// The encodings a definition file's texts may be written in. Texts stay in their file's
// encoding as byte strings; they become Unicode (UTF-8) only where a message is composed or
// the window shows them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace klv {

enum class TTextEncoding : std::uint8_t { Windows31J, Utf8 };

// `text`, written in `encoding`, as UTF-8. Raises EEncodingError for bytes that are not a
// character of that encoding.
std::string Utf8From(TTextEncoding encoding, std::string_view text);

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The first byte of a text that is no character, by line and byte column (both from 1, the
// column counting the line's bytes as they are in the file; lines end as ForEachLine ends them).
struct TInvalidByte {
    std::size_t Line = 0;
    std::size_t Column = 0;
    unsigned char Byte = 0;

    bool operator==(const TInvalidByte&) const = default;
};

struct TDetectedEncoding {
    TTextEncoding Encoding = TTextEncoding::Windows31J;
    bool ByteOrderMark = false;
    // Set when the bytes are text in neither encoding: where reading them in Encoding stops.
    std::optional<TInvalidByte> Invalid;

    bool operator==(const TDetectedEncoding&) const = default;
};

// The encoding of a text from its bytes alone. UTF-8 when it starts with a byte order mark, or
// when it is well-formed UTF-8 holding a byte above 0x7F; Windows-31J otherwise. A text valid in
// neither is reported at the first byte of the encoding that reads further into it (UTF-8
// after a byte order mark).
TDetectedEncoding DetectEncoding(std::string_view bytes);

}  // namespace klv
