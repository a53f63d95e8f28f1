/*
 * Turns mailboxes into the text of an address field and reads such text back. DisplayNamePhrase
 * picks the plain, quoted or encoded form of one name, and AddressFieldText joins the mailboxes
 * with it. ReadAddressList tracks quotes and backslash escapes itself and hands every other
 * character to an EntryReader, which splits the name from the address. TMailRecipients keeps its
 * list as the source and rewrites its field through the message after each addition.
 */
#include "mail/Recipients.h"

#include <algorithm>

#include "mail/Encoders.h"
#include "mail/HeaderFold.h"
#include "mail/MailMessage.h"
#include "mail/MimeText.h"
#include "mail/ParamValues.h"
#include "support/Exceptions.h"

namespace ruzo {

namespace {

bool IsSeparator(char c) { return c == ',' || c == ';'; }

// Letters, digits and the symbols an atom may hold.
bool IsAtomChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

// Atoms separated by single spaces, which a reader takes back as written.
bool IsPlainPhrase(std::string_view name) {
    if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // The front check makes i at least 1 whenever name[i] is a blank, so name[i - 1] stays in
        // range; two blanks in a row fail the phrase.
        if (name[i] == ' ' ? name[i - 1] == ' ' : !IsAtomChar(name[i])) return false;
    }
    return true;
}

// One entry of an address field as it is read, character by character.
class EntryReader {
public:
    void Take(char c, bool inQuote) {
        if (!sawAngle_) {
            // Name text is every character before "<" except separators and brackets outside
            // quotes; quote marks never arrive here, so «"Doe, John" <j@x>» gathers «Doe, John »,
            // trimmed on Close.
            if (inQuote || std::string_view(",;<>").find(c) == std::string_view::npos)
                beforeAngle_ += c;
        }
        // Quoted text and anything after ">" never join the address; a "<" drops what was gathered
        // so far, so only the bracketed part remains.
        if (inQuote || addressClosed_) return;
        if (std::string_view(" ,;<>").find(c) == std::string_view::npos) address_ += c;
        if (c == '<') {
            sawAngle_ = true;
            address_.clear();
        }
        if (c == '>') addressClosed_ = true;
    }

    TMailbox Close() const {
        if (!sawAngle_) return {"", address_};
        return {NameText(TrimBlanks(beforeAngle_)), address_};
    }

private:
    static std::string NameText(std::string_view written) {
        try {
            return DecodeHeaderWords(written);
        } catch (const klv::Exception&) {
            return std::string(written);
        }
    }

    std::string beforeAngle_;
    std::string address_;
    bool sawAngle_ = false;
    bool addressClosed_ = false;
};

}  // namespace

std::string DisplayNamePhrase(std::string_view name, std::string_view charset,
                              std::size_t firstRoom) {
    // Example: «Smith, John» is printable ASCII, but the comma is no atom character, so it comes
    // back as a quoted string.
    if (!IsPrintableAscii(name) || name.find("=?") != std::string_view::npos)
        return EncodeHeaderWords(name, charset, firstRoom);
    return IsPlainPhrase(name) ? std::string(name) : QuotedString(name);
}

std::string AddressFieldText(const TMailboxes& mailboxes, std::string_view charset,
                             std::size_t firstRoom) {
    std::string value;
    for (std::size_t i = 0; i < mailboxes.size(); ++i) {
        std::string_view name = TrimBlanks(mailboxes[i].Name);
        if (!name.empty()) {
            // Only the first name gets firstRoom; every later name gets kMaxWordLength.
            value += DisplayNamePhrase(name, charset, i == 0 ? firstRoom : kMaxWordLength);
            value += ' ';
        }
        value += '<';
        value += TrimBlanks(mailboxes[i].Address);
        value += '>';
        if (i + 1 < mailboxes.size()) value += ", ";
    }
    return value;
}

TMailboxes ReadAddressList(std::string_view value) {
    value = TrimBlanks(value);
    TMailboxes mailboxes;
    if (value.empty()) return mailboxes;
    EntryReader entry;
    bool inQuote = false;
    bool escaped = false;
    // Quote marks and the escaping backslash are consumed here and never passed on; an escaped
    // character goes in as quoted, so it joins the name and never the address.
    for (char c : value) {
        if (escaped) {
            escaped = false;
            entry.Take(c, true);
            continue;
        }
        if (inQuote && c == '\\') {
            escaped = true;
            continue;
        }
        if (c == '"') {
            inQuote = !inQuote;
            continue;
        }
        // Every separator outside quotes ends an entry, empty or not: «a@x,,b@x» gives three
        // mailboxes, the middle one with an empty name and address.
        if (!inQuote && IsSeparator(c)) {
            mailboxes.push_back(entry.Close());
            entry = EntryReader();
            continue;
        }
        entry.Take(c, inQuote);
    }
    mailboxes.push_back(entry.Close());
    return mailboxes;
}

TMailRecipients::TMailRecipients(TMailMessage& message, std::string fieldName)
    : FMessage(message), FFieldName(std::move(fieldName)) {}

void TMailRecipients::AddNameAddress(std::string_view name, std::string_view address) {
    FMailboxes.push_back({std::string(name), std::string(address)});
    // Each addition rewrites the whole field from the full list; the first name's room is the fold
    // width less the field name and two more characters.
    if (!FFieldName.empty())
        FMessage.SetFieldValue(FFieldName, AddressFieldText(FMailboxes, FMessage.Charset(),
                                                         kFoldWidth - FFieldName.size() - 2));
}

}  // namespace ruzo
