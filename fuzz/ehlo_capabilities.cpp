// The EHLO capabilities reader on arbitrary reply lines: it never fails, every keyword and
// mechanism it reports is upper case and stands in the input (without regard to case), and a SIZE
// limit is a number the input holds; so for the lines of a reply as the reply reader keeps them.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "mail/smtp/SmtpCapabilities.h"
#include "mail/smtp/SmtpReply.h"

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), Upper);
    return out;
}

bool IsUpperWord(const std::string& word) {
    return !word.empty() && UpperCase(word) == word;
}

std::vector<std::string> SplitLines(std::string_view bytes) {
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const std::size_t end = std::min(bytes.find('\n'), bytes.size());
        std::string_view line = bytes.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
    }
    return lines;
}

void CheckProperties(const ruzo::TSmtpCapabilities& read, const std::string& upperInput) {
    auto present = [&](const std::string& word) {
        return upperInput.find(word) != std::string::npos;
    };
    for (const ruzo::TSmtpExtension& other : read.Others) {
        FUZZ_CHECK(IsUpperWord(other.Keyword));
        FUZZ_CHECK(present(other.Keyword));
        FUZZ_CHECK(present(UpperCase(other.Parameters)));
        FUZZ_CHECK(other.Keyword != "SIZE" && other.Keyword != "AUTH" && other.Keyword != "STARTTLS");
    }
    for (const std::string& mechanism : read.AuthMechanisms) {
        FUZZ_CHECK(IsUpperWord(mechanism) && mechanism.size() <= 20);
        FUZZ_CHECK(present(mechanism));
        FUZZ_CHECK(std::count(read.AuthMechanisms.begin(), read.AuthMechanisms.end(), mechanism) == 1);
    }
    if (!read.AuthMechanisms.empty()) FUZZ_CHECK(present("AUTH"));
    if (read.StartTls) FUZZ_CHECK(present("STARTTLS"));
    if (read.EightBitMime) FUZZ_CHECK(present("8BITMIME"));
    if (read.Pipelining) FUZZ_CHECK(present("PIPELINING"));
    if (read.Size) FUZZ_CHECK(present("SIZE"));
    // A limit is only ever announced with SIZE, and is the number the input wrote.
    if (!read.Size) FUZZ_CHECK(read.SizeLimit == 0);
    if (read.SizeLimit != 0) FUZZ_CHECK(present(std::to_string(read.SizeLimit)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string upperInput = UpperCase(bytes);

    const std::vector<std::string> lines = SplitLines(bytes);
    const ruzo::TSmtpCapabilities read = ruzo::ReadCapabilities(lines);
    CheckProperties(read, upperInput);

    ruzo::TReplyReader reader;
    if (reader.Feed(bytes) == ruzo::TReplyState::Complete)
        CheckProperties(ruzo::ReadCapabilities(reader.Reply().Lines), upperInput);
    return 0;
}
