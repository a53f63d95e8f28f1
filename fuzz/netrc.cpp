// .netrc reader: arbitrary bytes never break it; a password once found stays the answer
// whatever follows a line break; and a file written entry by entry from the fuzz input (every
// value quoted, with macro bodies, default entries and accounts among the entries) gives the
// password of the first machine entry for host "h" (either case) and login "u".
#include <cstdint>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/FuzzCheck.h"
#include "support/Netrc.h"

namespace {

std::string Quote(std::string_view token) {
    std::string quoted = "\"";
    for (const char c : token) {
        switch (c) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            default: quoted += c;
        }
    }
    return quoted + '"';
}

std::string Separator(FuzzedDataProvider& input) {
    static constexpr const char* Separators[] = {" ", "\n", "\t", "\r\n", " \n\n "};
    return Separators[input.ConsumeIntegralInRange<std::size_t>(0, 4)];
}

std::string OneOf(FuzzedDataProvider& input, std::string_view a, std::string_view b) {
    switch (input.ConsumeIntegralInRange(0, 2)) {
        case 0: return std::string(a);
        case 1: return std::string(b);
        default: return input.ConsumeRandomLengthString(12);
    }
}

// Lines up to an empty one: neither empty nor a lone CR, without line breaks.
std::string MacroBody(FuzzedDataProvider& input) {
    std::string body;
    const int lines = input.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < lines; ++i) {
        std::string line = input.ConsumeRandomLengthString(40);
        if (line.find('\n') != std::string::npos || line.empty() || line == "\r") continue;
        body += line + "\n";
    }
    return body + "\n";
}

// One entry of the file; `expected` takes the password of the first machine entry that matches.
std::string Entry(FuzzedDataProvider& input, std::string& expected, bool& decided) {
    const int kind = input.ConsumeIntegralInRange(0, 2);
    if (kind == 2) return "macdef " + Quote(input.ConsumeRandomLengthString(8)) + "\n" + MacroBody(input);
    const std::string host = OneOf(input, "h", "H");
    const std::string login = OneOf(input, "u", "U");
    const std::string password = input.ConsumeRandomLengthString(12);
    const bool hasLogin = input.ConsumeBool();
    const bool hasPassword = input.ConsumeBool();
    std::string fields[3];
    if (hasLogin) fields[0] = "login" + Separator(input) + Quote(login);
    if (hasPassword) fields[1] = "password" + Separator(input) + Quote(password);
    if (input.ConsumeBool()) fields[2] = "account" + Separator(input) + Quote(input.ConsumeRandomLengthString(8));
    std::string entry = kind == 0 ? "machine" + Separator(input) + Quote(host) : "default";
    const int first = input.ConsumeIntegralInRange(0, 2);
    for (int i = 0; i < 3; ++i) {
        if (!fields[(first + i) % 3].empty()) entry += Separator(input) + fields[(first + i) % 3];
    }
    const bool hostMatches = kind == 0 && (host == "h" || host == "H");
    if (!decided && hostMatches && hasLogin && login == "u" && hasPassword && !password.empty()) {
        expected = password;
        decided = true;
    }
    return entry + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string text = input.ConsumeRandomLengthString();
    const klv::TSecret found = klv::NetrcPassword(text, "h", "u");
    if (!found.Empty()) {
        const std::string longer = text + "\n" + input.ConsumeRandomLengthString();
        FUZZ_CHECK(klv::NetrcPassword(longer, "h", "u").View() == found.View());
    }

    std::string file;
    std::string expected;
    bool decided = false;
    while (input.remaining_bytes() > 0) file += Entry(input, expected, decided);
    FUZZ_CHECK(klv::NetrcPassword(file, "h", "u").View() == expected);
    return 0;
}
