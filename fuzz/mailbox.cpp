// Addresses checked before sending: the hand-written checker agrees with a regular expression
// written from RFC 5321's grammar for every input without an address literal, and whatever it
// accepts is printable ASCII of at most 254 octets with an "@".
#include <cstdint>
#include <regex>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "maildef/Mailbox.h"

namespace {

const std::regex& MailboxGrammar() {
    static const std::string atom = "[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+";
    static const std::string quoted = R"("(?:[ !#-\[\]-~]|\\[ -~])*")";
    static const std::string label = "[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?";
    static const std::regex grammar("((?:" + atom + "(?:\\." + atom + ")*)|" + quoted + ")@(" +
                                    label + "(?:\\." + label + ")*)");
    return grammar;
}

// The limits the grammar does not carry: 64 octets of local part, 63 a label, 254 in all.
bool WithinLimits(const std::string& local, const std::string& domain) {
    if (local.size() > 64 || local.size() + 1 + domain.size() > 254) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = domain.find('.', start);
        if ((dot == std::string::npos ? domain.size() : dot) - start > 63) return false;
        if (dot == std::string::npos) return true;
        start = dot + 1;
    }
}

bool ByGrammar(const std::string& text) {
    std::smatch match;
    return std::regex_match(text, match, MailboxGrammar()) && WithinLimits(match[1], match[2]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The regular expression library recurses per character; longer inputs are refused by size.
    const std::string text(reinterpret_cast<const char*>(data), size < 400 ? size : 400);
    const bool accepted = tvl::IsMailbox(text);
    if (accepted) {
        FUZZ_CHECK(text.size() <= 254);
        FUZZ_CHECK(text.find('@') != std::string::npos);
        for (char c : text) FUZZ_CHECK(c >= 0x20 && c <= 0x7E);
    }
    if (text.find('[') == std::string::npos) FUZZ_CHECK(accepted == ByGrammar(text));
    return 0;
}
