// The CRAM-MD5 response to arbitrary challenge text from a server's 334 line: text that is not
// base64 (or decodes to nothing) is refused; any other gives base64 that decodes to
// «user » and 32 lower-case hex digits.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "mail/smtp/SmtpAuth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view challenge(reinterpret_cast<const char*>(data), size);
    const klv::TSecret secret(std::string("tanstaaftanstaaf"));
    const std::optional<klv::TSecret> response = ruzo::CramMd5Response("tim", secret, challenge);
    const std::optional<std::string> decoded = ruzo::DecodeBase64Strict(challenge);
    FUZZ_CHECK(response.has_value() == (decoded && !decoded->empty()));
    if (!response) return 0;

    const std::optional<std::string> plain = ruzo::DecodeBase64Strict(response->View());
    FUZZ_CHECK(plain && plain->size() == 4 + 32 && plain->starts_with("tim "));
    for (char c : plain->substr(4)) FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    // The decoder gives back what the encoder was given.
    FUZZ_CHECK(ruzo::DecodeBase64Strict(ruzo::Base64Secret(*decoded).View()) == decoded);
    return 0;
}
