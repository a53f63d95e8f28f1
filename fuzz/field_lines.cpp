// The field-line routines on arbitrary lines, and FoldHeaderText: each line of the input (its
// line breaks as CR LF, trailing ones dropped) comes out with CR LF put before some of its
// spaces and nothing else changed.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/FuzzCheck.h"
#include "mail/FieldLines.h"
#include "mail/HeaderFold.h"
#include "support/StringList.h"

namespace {

std::string Normalized(std::string_view text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines += "\r\n";
        } else {
            lines += text[i];
        }
    }
    while (lines.ends_with("\r\n")) lines.resize(lines.size() - 2);
    if (!lines.empty()) lines += "\r\n";
    return lines;
}

// Whether folded is the one line with CR LF put before some of its spaces, no line longer
// than kFoldWidth unless it has no space past its start to break at.
bool OnlyFoldsAdded(std::string_view line, std::string_view folded) {
    std::string unfolded;
    for (std::size_t start = 0; start < folded.size();) {
        const std::size_t end = folded.find("\r\n", start);
        if (end == std::string_view::npos) return false;
        const std::string_view piece = folded.substr(start, end - start);
        if (start > 0 && !piece.starts_with(' ')) return false;
        // The first line may not break before its second byte: a fold there leaves nothing.
        const std::size_t firstPlace = start == 0 ? 2 : 1;
        if (piece.size() > ruzo::kFoldWidth && piece.find(' ', firstPlace) != std::string_view::npos &&
            piece.find('"') == std::string_view::npos && piece.find(": ") == std::string_view::npos)
            return false;
        unfolded += piece;
        start = end + 2;
    }
    return unfolded == line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string param = input.ConsumeRandomLengthString(16);
    const std::string value = input.ConsumeRandomLengthString(64);
    const std::string text = input.ConsumeRemainingBytesAsString();

    klv::StringList lines;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.add(text.substr(start, end - start));
        start = end + 1;
    }
    FUZZ_CHECK(ruzo::FindFieldLine(lines, param, 0) < static_cast<int>(lines.size()));
    for (const std::string& line : lines) {
        ruzo::FieldLineValue(line);
        ruzo::FieldLineParam(line, param);
        ruzo::FieldLineValue(ruzo::ReplaceFieldLineValue(line, value));
        ruzo::FieldLineParam(ruzo::ReplaceFieldLineParam(line, param, value), param);
    }

    // Each line folds on its own, and the block is its lines folded.
    const std::string normalized = Normalized(text);
    std::string blockFolded;
    for (std::size_t start = 0; start < normalized.size();) {
        const std::size_t end = normalized.find("\r\n", start);
        const std::string_view line = std::string_view(normalized).substr(start, end - start);
        const std::string folded = line.empty() ? "\r\n" : ruzo::FoldHeaderText(line);
        FUZZ_CHECK(OnlyFoldsAdded(line, folded));
        blockFolded += folded;
        start = end + 2;
    }
    FUZZ_CHECK(ruzo::FoldHeaderText(text) == blockFolded);
    return 0;
}
