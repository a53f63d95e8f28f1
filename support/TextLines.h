#pragma once
// Splitting a text into lines, the one rule every reader of lines here follows.
#include <cstddef>
#include <string_view>

namespace klv {

// Calls take(line) for each line, without its line end. A line ends at CR LF, at a lone CR or
// at a lone LF (so LF CR is two line ends); a line end at the very end adds no empty line.
template <typename Take>
void ForEachLine(std::string_view text, Take&& take) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            take(text.substr(start));
            return;
        }
        take(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

}  // namespace klv
