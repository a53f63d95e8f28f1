#pragma once
// Text to ISO-2022-JP in two forms: the strict one that every mail reader decodes to the
// characters written (ASCII and the JIS X 0208 characters all of them map alike), and the
// extended one that adds the NEC special characters (row 13) and the NEC-selected IBM
// extensions (rows 89-92) for readers that take them.
#include <optional>
#include <string>
#include <string_view>

namespace klv {

// The text in ISO-2022-JP, ending in ASCII; nullopt when a character has no such form (the
// user-defined area, bytes that are not valid Windows-31J). IBM extensions (lead bytes
// 0xFA-0xFC) go as their twin with the same character among the codes above; half-width
// katakana become full-width, a voiced or semi-voiced mark combining with the kana before it.
std::optional<std::string> Iso2022JpFromWindows31J(std::string_view text);

// UTF-8 text in strict ISO-2022-JP (the C library's converter, JIS X 0208 in ESC $ B), ending
// in ASCII; nullopt when a character is not carried exactly: anything outside ASCII and JIS
// X 0208, the ASCII controls NUL, SO, SI and ESC, and the JIS characters that readers map to
// different code points (see IsAmbiguousJis).
std::optional<std::string> Iso2022JpFromUtf8(std::string_view utf8);
// Code points of JIS X 0208 characters that decoders disagree about, and their twins:
// 〜/～ (1-33), ‖/∥ (1-34), —/― (1-29), ＼ (1-32), −/－ (1-61), ¥/￥ (1-79), ¢/￠, £/￡, ¬/￢,
// ‾/￣ (1-17).
bool IsAmbiguousJis(char32_t cp);

}  // namespace klv
