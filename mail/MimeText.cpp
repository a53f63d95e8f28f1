/*
 * Provides text helpers that trim spaces only, plus a left-padding routine; TrimBlanks and LeftPad
 * both start from TrimLeadingBlanks, and the returned views point into the caller's text.
 */
#include "mail/MimeText.h"

namespace ruzo {

std::string_view TrimLeadingBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view TrimBlanks(std::string_view text) {
    text = TrimLeadingBlanks(text);
    // For an all-space text the view is already empty, and npos + 1 wraps to 0, so an empty view
    // results.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string LeftPad(std::string_view text, std::size_t width, std::string_view fill) {
    const std::string_view t = TrimLeadingBlanks(text);
    // The right end is kept: «12345» with width 3 gives «345».
    if (t.size() > width) return std::string(t.substr(t.size() - width));
    std::string result;
    if (!fill.empty()) {
        // Whole copies of fill, as many as bring the length to at least width.
        const std::size_t copies = (width - t.size() + fill.size() - 1) / fill.size();
        result.reserve(copies * fill.size() + t.size());
        for (std::size_t i = 0; i < copies; ++i) result.append(fill);
    }
    result.append(t);
    return result;
}

}  // namespace ruzo
