// DecodeHeaderWords on arbitrary field text, and the round trip of EncodeHeaderWords: the
// words, each at most 75 characters, decode to the text (for ISO-2022-JP less the
// "ESC ( B ESC $ B" that self-contained words leave where they meet).
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/FuzzCheck.h"
#include "mail/Encoders.h"
#include "support/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view whole(reinterpret_cast<const char*>(data), size);
    try {
        FUZZ_CHECK(ruzo::DecodeHeaderWords(whole).size() <= whole.size());
    } catch (const klv::Exception&) {
        // A "U" word holding a byte outside the uu alphabet raises its format error.
    }

    FuzzedDataProvider input(data, size);
    const std::string charset = input.PickValueInArray({"ISO-2022-JP", "UTF-8", "shift_jis"});
    const std::string text = input.ConsumeRemainingBytesAsString();
    // B words end at a zero byte, as readers take them. A text that holds the very sequence
    // the self-contained ISO-2022-JP words leave where they meet cannot be told from them.
    if (text.find('\0') != std::string::npos) return 0;
    if (charset == "ISO-2022-JP" && text.find("\x1B(B\x1B$B") != std::string::npos) return 0;
    const std::string words = ruzo::EncodeHeaderWords(text, charset);
    for (std::size_t start = 0, end; start < words.size(); start = end + 1) {
        end = std::min(words.find(' ', start), words.size());
        FUZZ_CHECK(end - start <= ruzo::kMaxWordLength);
    }
    std::string decoded = ruzo::DecodeHeaderWords(words);
    if (charset == "ISO-2022-JP") {
        for (std::size_t at; (at = decoded.find("\x1B(B\x1B$B")) != std::string::npos;)
            decoded.erase(at, 6);
    }
    FUZZ_CHECK(decoded == text);
    return 0;
}
