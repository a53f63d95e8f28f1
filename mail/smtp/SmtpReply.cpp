#include "mail/smtp/SmtpReply.h"

#include <cstring>

namespace ruzo {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool StartsWithCode(std::string_view line) {
    return line.size() >= 3 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]);
}

// The line without its line end: one LF, and one CR before it (RFC 5321 2.3.8; a lone LF is
// taken as a line end too).
std::string_view WithoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

TReplyState TReplyReader::Feed(std::string_view piece) {
    if (FState != TReplyState::Incomplete) {
        FExtraBytes += piece.size();
        return FState;
    }
    // Only the new bytes are searched for line ends, so a reply dripped byte by byte is still
    // read in linear time.
    std::size_t scan = FText.size();
    FText.append(piece);
    while (const void* found = std::memchr(FText.data() + scan, '\n', FText.size() - scan)) {
        const std::size_t end = static_cast<const char*>(found) - FText.data() + 1;
        if (end > MaxReplyBytes) break;
        const std::string_view line(FText.data() + FLineStart, end - FLineStart);
        if (!IsContinuationLine(line)) {
            FExtraBytes += FText.size() - end;
            FText.resize(end);
            FState = TReplyState::Complete;
            return FState;
        }
        FLineStart = scan = end;
    }
    if (FText.size() > MaxReplyBytes) FState = TReplyState::Broken;
    return FState;
}

void TReplyReader::Clear() {
    FText.clear();
    FLineStart = 0;
    FExtraBytes = 0;
    FState = TReplyState::Incomplete;
}

TSmtpReply TReplyReader::Reply() const {
    TSmtpReply reply;
    if (!Complete()) return reply;
    // A complete reply ends with its final line's LF, so every line has one.
    std::string_view rest = FText;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n') + 1;
        reply.Lines.emplace_back(WithoutLineEnd(rest.substr(0, end)));
        rest.remove_prefix(end);
    }
    return reply;
}

int TSmtpReply::Code() const { return ReplyCode(LastLine()); }

int ReplyCode(std::string_view line) {
    if (!StartsWithCode(line)) return 0;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

bool IsContinuationLine(std::string_view line) {
    return line.size() >= 4 && StartsWithCode(line) && line[3] == '-';
}

}  // namespace ruzo
