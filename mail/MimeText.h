#pragma once
// Small text routines of the MIME code. "Blank" here means the space 0x20 only.
#include <cstddef>
#include <string>
#include <string_view>

namespace ruzo {

std::string_view TrimBlanks(std::string_view text);
std::string_view TrimLeadingBlanks(std::string_view text);
// Leading spaces removed, then cut to its last `width` bytes or filled on the left with `fill`
// until it is at least `width` long.
std::string LeftPad(std::string_view text, std::size_t width, std::string_view fill);

}  // namespace ruzo
