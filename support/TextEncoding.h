#pragma once
// The encodings a definition file's texts may be written in. Texts stay in their file's
// encoding as byte strings; they become Unicode (UTF-8) only where a message is composed or
// the window shows them.
#include <cstdint>
#include <string>
#include <string_view>

namespace klv {

enum class TTextEncoding : std::uint8_t { Windows31J, Utf8 };

// `text`, written in `encoding`, as UTF-8. Raises EEncodingError for bytes that are not a
// character of that encoding.
std::string Utf8From(TTextEncoding encoding, std::string_view text);

}  // namespace klv
