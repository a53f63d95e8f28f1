#pragma once
// An attachment's content left in its file: its base64 form is produced as the message goes
// out, a block at a time, so a file of any size takes the same little memory.
#include <cstdint>
#include <string>

#include "support/DataOut.h"

namespace ruzo {

struct TFileBody {
    std::string Path;
    // The size when it was attached: the message's lengths are computed from it.
    std::uint64_t Size = 0;

    // The length of the base64 lines.
    std::uint64_t EncodedSize() const;
    // Reads the file once and hands its base64 lines to `out`; false when out stopped. Raises
    // EFOpenError or EReadError when the file cannot be read, and EFileChanged, before the last
    // line goes out, when it holds fewer or more bytes than Size: a length once announced
    // cannot be kept otherwise.
    bool WriteBase64(const klv::TDataOut& out) const;
};

}  // namespace ruzo
