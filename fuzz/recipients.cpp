// Recipient lists. Any To value reads, without failing, into as many mailboxes as
// GetHeaderAddress finds entries, with the same addresses; mailboxes added to a message are
// written into a field that reads back to them, and their envelope is the addresses sorted
// with letter case ignored and without repeats.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/FuzzCheck.h"
#include "mail/MailMessage.h"
#include "mail/MimeText.h"
#include "support/StringList.h"

namespace {

// Addresses as a mail address can be written without quoting.
std::string SafeAddress(FuzzedDataProvider& input) {
    static constexpr std::string_view kChars =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_+@";
    std::string address = input.ConsumeRandomLengthString(64);
    for (char& c : address) c = kChars[static_cast<unsigned char>(c) % kChars.size()];
    return address.empty() ? "a@b" : address;
}

void ReadArbitraryField(std::string_view value) {
    ruzo::TMailMessage message;
    message.SetFieldValue("To", value);
    const ruzo::TMailboxes mailboxes = ruzo::ReadAddressList(message.GetFieldValue("To"));
    for (std::size_t i = 0; i < mailboxes.size(); ++i)
        FUZZ_CHECK(message.GetHeaderAddress("To", static_cast<int>(i)) == mailboxes[i].Address);
    FUZZ_CHECK(message.GetHeaderAddress("To", static_cast<int>(mailboxes.size())).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadArbitraryField(std::string_view(reinterpret_cast<const char*>(data), size));

    FuzzedDataProvider input(data, size);
    ruzo::TMailMessage message;
    message.SetCharset("UTF-8");
    ruzo::TMailboxes written;
    klv::StringList envelope;
    envelope.setSorted(true, true);
    const int count = input.ConsumeIntegralInRange(1, 5);
    for (int i = 0; i < count; ++i) {
        std::string name = input.ConsumeRandomLengthString(64);
        // B words end at a zero byte, as readers take them.
        if (name.find('\0') != std::string::npos) name.clear();
        std::string address = SafeAddress(input);
        written.push_back({std::string(ruzo::TrimBlanks(name)), address});
        envelope.add(address);
        message.ToList.AddNameAddress(name, address);
    }
    FUZZ_CHECK(ruzo::ReadAddressList(message.GetFieldValue("To")) == written);
    FUZZ_CHECK(message.EnvelopeRecipients() == envelope.items());
    return 0;
}
