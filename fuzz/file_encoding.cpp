// A definition file's encoding from arbitrary bytes. What is found to be Windows-31J converts to
// UTF-8 and, holding a byte above 0x7F, is no well-formed UTF-8; what is found to be UTF-8 is
// well-formed, its byte order mark told; bytes that are neither are refused at a byte that is
// there, on a line of the file, where reading in the reported encoding stops.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "support/Codec.h"
#include "support/Exceptions.h"
#include "support/TextEncoding.h"
#include "support/TextLines.h"

namespace {

bool HasNonAscii(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
}

bool ConvertsFromWindows31J(std::string_view bytes) {
    try {
        klv::Utf8FromWindows31J(bytes);
        return true;
    } catch (const klv::EEncodingError&) {
        return false;
    }
}

void CheckRefusal(std::string_view bytes, const klv::TDetectedEncoding& detected) {
    std::vector<std::string_view> lines;
    klv::ForEachLine(bytes, [&](std::string_view line) { lines.push_back(line); });
    const klv::TInvalidByte& place = *detected.Invalid;
    FUZZ_CHECK(place.Line >= 1 && place.Line <= lines.size());
    const std::string_view line = lines[place.Line - 1];
    FUZZ_CHECK(place.Column >= 1 && place.Column <= line.size());
    FUZZ_CHECK(static_cast<unsigned char>(line[place.Column - 1]) == place.Byte);
    const auto offset = static_cast<std::size_t>(line.data() - bytes.data()) + place.Column - 1;
    const std::size_t stop = detected.Encoding == klv::TTextEncoding::Utf8
                                 ? klv::FirstNonUtf8(bytes)
                                 : klv::FirstNonWindows31J(bytes);
    FUZZ_CHECK(stop == offset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const klv::TDetectedEncoding detected = klv::DetectEncoding(bytes);
    const bool utf8 = klv::FirstNonUtf8(bytes) == std::string_view::npos;
    FUZZ_CHECK(detected.ByteOrderMark == bytes.starts_with(klv::kUtf8ByteOrderMark));
    if (detected.Invalid) {
        CheckRefusal(bytes, detected);
        FUZZ_CHECK(!ConvertsFromWindows31J(bytes) || detected.ByteOrderMark);
    } else if (detected.Encoding == klv::TTextEncoding::Utf8) {
        FUZZ_CHECK(utf8);
    } else {
        FUZZ_CHECK(ConvertsFromWindows31J(bytes));
        FUZZ_CHECK(!HasNonAscii(bytes) || !utf8);
    }
    return 0;
}
