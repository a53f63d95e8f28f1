#include "mail/Recipients.h"

#include "mail/Encoders.h"
#include "mail/MailMessage.h"
#include "mail/MimeText.h"
#include "support/Exceptions.h"

namespace ruzo {

namespace {

bool IsSeparator(char c) { return c == ',' || c == ';'; }

// One entry of an address field as it is read, character by character.
class EntryReader {
public:
    void Take(char c, bool inQuote) {
        if (!sawAngle_) {
            if (inQuote || std::string_view(",;<>").find(c) == std::string_view::npos)
                beforeAngle_ += c;
        }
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

std::string DisplayNameWord(std::string_view name, std::string_view charset) {
    if (name.find_first_of("\"\\") == std::string_view::npos)
        return EncodeHeaderWord(name, charset);
    // Header-mode quoted-printable escapes the quote and the backslash (RFC 2047 5(3)).
    std::string word = "=?";
    word += charset;
    word += "?Q?";
    word += EncodeQPText(name, true);
    word += "?=";
    return word;
}

std::string AddressFieldText(const TMailboxes& mailboxes, std::string_view charset) {
    std::string value;
    for (std::size_t i = 0; i < mailboxes.size(); ++i) {
        std::string_view name = TrimBlanks(mailboxes[i].Name);
        if (!name.empty()) {
            value += '"';
            value += DisplayNameWord(name, charset);
            value += "\" ";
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
    for (char c : value) {
        if (c == '"') {
            inQuote = !inQuote;
            continue;
        }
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
    if (!FFieldName.empty())
        FMessage.SetFieldValue(FFieldName, AddressFieldText(FMailboxes, FMessage.Charset()));
}

}  // namespace ruzo
