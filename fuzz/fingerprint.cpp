// The SMTPFINGERPRINT= reader on arbitrary text: it never fails, what it accepts is 32 bytes,
// and those bytes written back in each accepted form (lower and upper case, with and without
// colons) read as the same bytes; so the input's own form, when accepted, names them alone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "mail/smtp/TlsPolicy.h"

namespace {

std::string Written(const std::string& bytes, const char* digits, bool colons, const char* prefix) {
    std::string text = prefix;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (colons && i > 0) text += ':';
        const auto b = static_cast<unsigned char>(bytes[i]);
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> bytes = ruzo::ParseFingerprint(text);
    if (!bytes) return 0;
    FUZZ_CHECK(bytes->size() == 32);
    for (const char* digits : {"0123456789abcdef", "0123456789ABCDEF"})
        for (bool colons : {false, true})
            for (const char* prefix : {"sha256:", "SHA256:"})
                FUZZ_CHECK(ruzo::ParseFingerprint(Written(*bytes, digits, colons, prefix)) == bytes);
    // Only 7 + 64 or 7 + 95 characters can be a fingerprint.
    FUZZ_CHECK(size == 71 || size == 102);
    return 0;
}
