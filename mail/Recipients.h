#pragma once
// The recipients of a message ("To", "Cc", "Bcc") as mailboxes: a display name and an address
// each. The mailboxes are the source; the To and Cc fields of the header block are written from
// them, the Bcc list has no field, and the envelope takes the addresses of all three.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "mail/Encoders.h"

namespace ruzo {

class TMailMessage;

struct TMailbox {
    std::string Name;  // display name, empty for none
    std::string Address;
    bool operator==(const TMailbox&) const = default;
};
using TMailboxes = std::vector<TMailbox>;

// The display name as it goes before «<address>» (its first `firstRoom` characters on the
// field's line): unchanged when plain ASCII words; a quoted string, with " and \ escaped by a
// backslash, when printable ASCII with other characters; else encoded words in `charset` (a
// byte above 0x7E or a control character, or "=?" that a reader would take for a word).
std::string DisplayNamePhrase(std::string_view name, std::string_view charset,
                              std::size_t firstRoom = kMaxWordLength);

// «name <address>, <address>»: names and addresses with their blanks trimmed, a name only
// when one is left; the first name is sized for the field's line. Empty for no mailboxes.
std::string AddressFieldText(const TMailboxes& mailboxes, std::string_view charset,
                             std::size_t firstRoom = kMaxWordLength);

// The mailboxes of an address field's value, split at commas and semicolons outside quotes.
// An address is the text between the angle brackets, or without them the entry's characters
// outside quotes and blanks; a name is the text before "<", with backslash escapes inside
// quotes undone and its encoded words decoded. A word that does not decode stays as written,
// so any text can be read.
TMailboxes ReadAddressList(std::string_view value);

class TMailRecipients {
public:
    // `fieldName` names the header field written from the list; none (Bcc) keeps the list off
    // the header block, so its addresses reach the envelope only.
    TMailRecipients(TMailMessage& message, std::string fieldName);
    TMailRecipients(const TMailRecipients&) = delete;
    TMailRecipients& operator=(const TMailRecipients&) = delete;

    // Appends one mailbox (an empty name means none), as given, and rewrites the field.
    void AddNameAddress(std::string_view name, std::string_view address);
    // Empties the list; the field is left to the caller, which clears the header block.
    void Clear() { FMailboxes.clear(); }
    std::size_t Count() const { return FMailboxes.size(); }
    const TMailboxes& Mailboxes() const { return FMailboxes; }

private:
    TMailMessage& FMessage;
    std::string FFieldName;
    TMailboxes FMailboxes;
};

}  // namespace ruzo
