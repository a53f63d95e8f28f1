// The SMTP reply reader on arbitrary server bytes cut into arbitrary pieces: the outcome does
// not depend on the cuts, the reply never exceeds its cap, and a complete reply ends with its
// only final line, whose code is the reply's.
#include <cstdint>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/FuzzCheck.h"
#include "mail/smtp/SmtpReply.h"

namespace {

using ruzo::TReplyReader;
using ruzo::TReplyState;

void CheckShape(const TReplyReader& reader) {
    const ruzo::TSmtpReply reply = reader.Reply();
    if (!reader.Complete()) {
        FUZZ_CHECK(reply.Lines.empty() && reply.Code() == 0);
        return;
    }
    // Every line before the last is a continuation line; the last one is not. With their line
    // ends the lines fit the cap.
    FUZZ_CHECK(!reply.Lines.empty());
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < reply.Lines.size(); ++i) {
        const std::string& line = reply.Lines[i];
        FUZZ_CHECK(line.find('\n') == std::string::npos);
        FUZZ_CHECK(ruzo::IsContinuationLine(line) == (i + 1 < reply.Lines.size()));
        bytes += line.size() + 1;
    }
    FUZZ_CHECK(bytes <= TReplyReader::MaxReplyBytes);
    FUZZ_CHECK(reply.Code() == ruzo::ReplyCode(reply.LastLine()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // Long runs test the cap without a megabyte-sized input: the bytes may be repeated.
    const int repeat = input.ConsumeBool() ? input.ConsumeIntegralInRange(1, 200000) : 1;
    const std::string cuts = input.ConsumeRandomLengthString(256);
    const std::string unit = input.ConsumeRemainingBytesAsString();
    std::string bytes;
    for (int i = 0; i < repeat && bytes.size() <= 2 * TReplyReader::MaxReplyBytes; ++i)
        bytes += unit;

    TReplyReader whole;
    whole.Feed(bytes);
    CheckShape(whole);

    TReplyReader pieces;
    std::size_t at = 0;
    for (std::size_t k = 0; at < bytes.size(); ++k) {
        const std::size_t n = k < cuts.size() ? static_cast<unsigned char>(cuts[k]) : 4096;
        const TReplyState state = pieces.Feed(std::string_view(bytes).substr(at, n));
        FUZZ_CHECK(state == pieces.State());
        at += n;
    }
    CheckShape(pieces);
    FUZZ_CHECK(pieces.State() == whole.State());
    FUZZ_CHECK(pieces.Reply().Lines == whole.Reply().Lines);
    // What follows a complete reply is counted however it was cut, and starts right after the
    // final line's LF.
    if (whole.Complete()) {
        FUZZ_CHECK(pieces.ExtraBytes() == whole.ExtraBytes());
        FUZZ_CHECK(whole.ExtraBytes() < bytes.size());
        FUZZ_CHECK(bytes[bytes.size() - whole.ExtraBytes() - 1] == '\n');
    }

    pieces.Clear();
    FUZZ_CHECK(pieces.State() == TReplyState::Incomplete && pieces.Reply().Lines.empty());
    return 0;
}
