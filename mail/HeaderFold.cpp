#include "mail/HeaderFold.h"

#include <vector>

namespace ruzo {
namespace {

// CR LF, a lone CR and a lone LF all become CR LF; breaks at the very end are dropped.
std::string WithCrLfBreaks(std::string_view text) {
    std::string lines;
    lines.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines += "\r\n";
        } else {
            lines += c;
        }
    }
    while (lines.ends_with("\r\n")) lines.resize(lines.size() - 2);
    return lines;
}

// For each byte: whether a fold may go before it. Spaces outside quoted strings qualify, and
// inside one those that separate two encoded words; nothing before the field name's ": ".
std::vector<bool> BreakPlaces(std::string_view line) {
    std::vector<bool> places(line.size());
    const std::size_t colon = line.find(": ");
    const std::size_t low = colon == std::string_view::npos ? 1 : colon + 2;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '\\') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ' ' && i > low) {
            const bool betweenWords = i >= 2 && line.substr(i - 2, 2) == "?=" &&
                                      line.substr(i + 1, 2) == "=?";
            places[i] = !quoted || betweenWords;
        }
    }
    return places;
}

void FoldLine(std::string_view line, std::string& out) {
    const std::vector<bool> places = BreakPlaces(line);
    std::size_t start = 0;
    while (line.size() - start > kFoldWidth) {
        std::size_t brk = 0;
        for (std::size_t j = start + kFoldWidth; j > start; --j)
            if (places[j]) {
                brk = j;
                break;
            }
        for (std::size_t j = start + kFoldWidth + 1; brk == 0 && j < line.size(); ++j)
            if (places[j]) brk = j;
        if (brk == 0) break;
        out += line.substr(start, brk - start);
        out += "\r\n";
        start = brk;
    }
    out += line.substr(start);
    out += "\r\n";
}

}  // namespace

std::string FoldHeaderText(std::string_view text) {
    std::string lines = WithCrLfBreaks(text);
    std::string folded;
    folded.reserve(lines.size() + lines.size() / 16 + 2);
    std::string_view rest = lines;
    while (!rest.empty()) {
        std::size_t eol = rest.find("\r\n");
        FoldLine(rest.substr(0, eol), folded);
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 2);
    }
    return folded;
}

}  // namespace ruzo
