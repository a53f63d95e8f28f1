#pragma once
// General text routines on byte strings that know the full-width space U+3000 (0x81 0x40 in
// Windows-31J, 0xE3 0x80 0x80 in UTF-8). "Blanks" are the bytes 0x00-0x20; full-width spaces
// are never taken for blanks.
#include <string>
#include <string_view>

#include "support/TextEncoding.h"

namespace klv {

// The text without blanks at either end.
std::string Trim(std::string_view text);
// The text, written in `encoding`, without blanks and full-width spaces, in any mix, at either
// end; it is stepped through character by character, so the end of one character and the start
// of the next are never taken for a space.
std::string FullTrim(std::string_view text, TTextEncoding encoding = TTextEncoding::Windows31J);
bool IsBlank(std::string_view text, TTextEncoding encoding = TTextEncoding::Windows31J);
// The text (trimmed of blanks when doTrim) in double quotes, inner double quotes doubled;
// followed by ", " when addSeparator.
std::string QuotedText(std::string_view text, bool addSeparator, bool doTrim);

}  // namespace klv
