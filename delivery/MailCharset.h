#pragma once
// The charset a definition goes out in: ISO-2022-JP where every reader decodes it to the
// characters written, else UTF-8.
#include <cstdint>
#include <string>
#include <vector>

#include "mail/MailPart.h"

namespace tvl {

class TMailData;

// --charset: Auto takes strict ISO-2022-JP where it carries every text exactly, else UTF-8;
// Iso2022Jp takes the extended form (NEC and IBM rows, full-width katakana) where every text
// has one, else UTF-8; Utf8 is UTF-8 always.
enum class TCharsetChoice : std::uint8_t { Auto, Iso2022Jp, Utf8 };

// Every text that the message is given, converted for one charset. Addresses stay as they are.
struct TMailTexts {
    std::string Charset;                // "ISO-2022-JP" or "UTF-8"
    ruzo::TEncodingType TextEncoding;   // et7Bit, or etQuotedPrintable / etBase64 (see below)
    std::string Body;                   // each line followed by CR LF
    std::string Subject;
    std::string FromName;
    std::vector<std::string> ToNames;
    std::vector<std::string> CcNames;
    // Each attachment's file name, without its folder, and the same in UTF-8.
    std::vector<std::string> AttachmentNames;
    std::vector<std::string> AttachmentNamesUtf8;
};

// Every text (body lines, subject, names, attachment name) is taken as UTF-8 first; a
// Windows-31J pair that is no character shows as U+FFFD. ISO-2022-JP converts each text and
// each body line on its own (each ends in ASCII) and goes "7bit"; a converted line over 998
// octets sends the whole message in UTF-8. UTF-8 bodies go quoted-printable when that is
// shorter than base64 (mostly ASCII), else base64. `attachmentPaths` are UTF-8 paths
// (TMailData::AttachmentPaths). Bcc names go nowhere and are not converted.
TMailTexts ConvertForMail(const TMailData& data, const std::vector<std::string>& attachmentPaths,
                          TCharsetChoice choice = TCharsetChoice::Auto);

}  // namespace tvl
