#pragma once
// Reading SMTP replies without a socket: bytes go in, in whatever pieces the network delivers
// them, and the reader tells whether the reply is still incomplete, complete or broken, and
// hands out the lines of a complete one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ruzo {

enum class TReplyState : std::uint8_t { Incomplete, Complete, Broken };

// A complete reply: every line without its line end, in order, so the final line is the last.
struct TSmtpReply {
    std::vector<std::string> Lines;

    // The final line; empty for no reply.
    std::string_view LastLine() const { return Lines.empty() ? std::string_view() : Lines.back(); }
    // The reply code of the final line (see ReplyCode); 0 for no reply.
    int Code() const;
};

// RFC 5321 4.2.1: a reply is complete with its first line that is not a continuation line
// ("ddd-"). Lines end in CR LF or in a lone LF. A reply longer than MaxReplyBytes is broken,
// however it was cut into pieces.
class TReplyReader {
public:
    static constexpr std::size_t MaxReplyBytes = 64 * 1024;

    // Adds the next piece. Once the reply is complete or broken, further bytes are not part
    // of it; so are bytes after the final line in the same piece. Such bytes are counted, not
    // kept: a peer that talks ahead of its turn is seen (ExtraBytes).
    TReplyState Feed(std::string_view piece);
    void Clear();

    TReplyState State() const { return FState; }
    bool Complete() const { return FState == TReplyState::Complete; }
    // The reply's lines; none until it is complete.
    TSmtpReply Reply() const;
    // Bytes fed after the reply was complete or broken.
    std::size_t ExtraBytes() const { return FExtraBytes; }

private:
    std::string FText;
    std::size_t FLineStart = 0;  // 0-based start of the first line not yet ended
    TReplyState FState = TReplyState::Incomplete;
    std::size_t FExtraBytes = 0;
};

// The value of the first three bytes when they are decimal digits, else 0.
int ReplyCode(std::string_view line);
// True for «ddd-...», a line that another line of the same reply follows.
bool IsContinuationLine(std::string_view line);

}  // namespace ruzo
