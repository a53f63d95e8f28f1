#include "mail/smtp/DotStuffing.h"

#include <algorithm>
#include <cstring>

namespace ruzo {

std::size_t TDotStuffer::Put(std::string_view source, std::string& out, std::size_t limit) {
    std::size_t taken = 0;
    while (taken < source.size() && out.size() < limit) {
        if (FAtLineStart && source[taken] == '.') {
            // The extra dot may end this chunk; the source dot then opens the next one.
            out.push_back('.');
            FAtLineStart = false;
            continue;
        }
        const std::size_t room = std::min(limit - out.size(), source.size() - taken);
        const char* start = source.data() + taken;
        const char* end = start + room;
        // Runs up to the next dot that opens a line; data without such dots (base64 has none)
        // is copied in one go.
        std::size_t run = room;
        for (const char* p = start;
             const void* dot = std::memchr(p, '.', static_cast<std::size_t>(end - p));) {
            const char* at = static_cast<const char*>(dot);
            if (at > start && at[-1] == '\n') {
                run = static_cast<std::size_t>(at - start);
                break;
            }
            p = at + 1;
        }
        out.append(start, run);
        NoteTail(std::string_view(start, run));
        FAtLineStart = start[run - 1] == '\n';
        taken += run;
    }
    return taken;
}

std::string_view TDotStuffer::EndOfData() const {
    return FEmpty || FEndsWithCrLf ? std::string_view(".\r\n") : std::string_view("\r\n.\r\n");
}

void TDotStuffer::NoteTail(std::string_view copied) {
    if (copied.empty()) return;
    const char before = copied.size() >= 2 ? copied[copied.size() - 2] : FLastByte;
    FLastByte = copied.back();
    FEndsWithCrLf = before == '\r' && FLastByte == '\n';
    FEmpty = false;
}

}  // namespace ruzo
