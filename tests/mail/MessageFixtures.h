#pragma once
// Shared by the message tests: a fixed clock and a scripted generator, and a readable picture
// of a part tree and of byte strings.
#include <cctype>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "mail/MailMessage.h"
#include "tests/support/ScratchDir.h"

namespace ruzo_test {

// 9 December 2026 16:22:00 local time, nine hours east of UTC; the generator returns `draws`
// in order and then counts up from 0x100.
inline ruzo::TMailEnvironment FixedEnvironment(std::vector<std::uint32_t> draws = {}) {
    using namespace std::chrono;
    auto queue = std::make_shared<std::deque<std::uint32_t>>(draws.begin(), draws.end());
    auto next = std::make_shared<std::uint32_t>(0x100);
    ruzo::TMailEnvironment environment;
    environment.localNow = [] {
        return local_days{year{2026} / 12 / 9} + hours{16} + minutes{22} + seconds{0};
    };
    environment.zoneMinutes = [] { return 540; };
    environment.random32 = [queue, next] {
        if (queue->empty()) return (*next)++;
        std::uint32_t value = queue->front();
        queue->pop_front();
        return value;
    };
    return environment;
}

// The message's body as WriteBody hands it out, pieces joined.
inline std::string BodyText(const ruzo::TMailMessage& message) {
    std::string body;
    message.WriteBody([&body](std::string_view piece) {
        body += piece;
        return true;
    });
    return body;
}

// The message as transmitted: the header text, then the body; nothing after it.
inline std::string FullText(const ruzo::TMailMessage& message) {
    return message.GetHeaderText() + BodyText(message);
}

// «multipart/mixed(text/plain, application/pdf)»: media types in lower case, children in wire
// order.
inline std::string Describe(const ruzo::TMailPart& part) {
    std::string text = part.GetFieldValue("Content-Type");
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (part.FSubParts.empty()) return text;
    text += '(';
    for (std::size_t i = 0; i < part.FSubParts.size(); ++i) {
        if (i > 0) text += ", ";
        text += Describe(*part.FSubParts.Parts(i));
    }
    return text + ')';
}

// Bytes with CR, LF and other control bytes visible, so a failure shows where texts differ.
inline std::string Visible(const std::string& bytes) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n\n";
        } else if (c < 0x20 || c >= 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A message built by a list of steps, as one row of the structures table:
//   T plain text, t empty plain text, A attachment (reportN.pdf), z empty attachment
//   (emptyN.bin), R rebuild.
// The message is rebuilt at the end.
struct StructureRow {
    const char* name;
    const char* steps;
    const char* structure;  // as Describe gives it
};

inline void PrintTo(const StructureRow& row, std::ostream* os) { *os << row.name; }

inline const std::vector<StructureRow>& StructureRows() {
    static const std::vector<StructureRow> rows{
        {"OneText", "T", "text/plain"},
        {"OneAttachment", "A", "application/pdf"},
        {"TextThenAttachment", "TA", "multipart/mixed(text/plain, application/pdf)"},
        {"AttachmentThenText", "AT", "multipart/mixed(application/pdf, text/plain)"},
        {"TwoAttachments", "AA", "multipart/mixed(application/pdf, application/pdf)"},
        {"TextAttachmentRebuildAttachment", "TARA",
         "multipart/mixed(text/plain, application/pdf, application/pdf)"},
        {"EmptyTextThenAttachment", "tA", "multipart/mixed(text/plain, application/pdf)"},
        {"AttachmentThenEmptyText", "At", "multipart/mixed(application/pdf, text/plain)"},
        {"EmptyAttachmentThenText", "zT", "multipart/mixed(application/octet-stream, text/plain)"},
        {"TextThenEmptyAttachment", "Tz", "multipart/mixed(text/plain, application/octet-stream)"},
    };
    return rows;
}

inline const std::string kPlainText = "Plain text.\r\nSecond line =41 =\r\nend\r\n";

// Binary content that differs per attachment number.
inline std::string AttachmentBytes(int number) {
    std::string bytes;
    for (int i = 0; i < 60 + number; ++i) bytes += static_cast<char>((i * 37 + number) & 0xFF);
    return bytes;
}

// Builds the row's message, its attachments written into `dir`; returns the content that went
// in, by file name for attachments and by media type for texts.
inline std::map<std::string, std::string> Compose(ruzo::TMailMessage& message, const char* steps,
                                                  const testutil::ScratchDir& dir) {
    std::map<std::string, std::string> contents;
    int number = 0;
    for (const char* step = steps; *step; ++step) {
        std::string name;
        switch (*step) {
        case 'T':
        case 't': {
            std::string text = *step == 'T' ? kPlainText : "";
            message.PutTextPlain(text);
            contents["text/plain"] = text;
            break;
        }
        case 'A':
            name = "report" + std::to_string(number) + ".pdf";
            contents[name] = AttachmentBytes(number++);
            message.AttachDiskFile(dir.write(name, contents[name]), "");
            break;
        case 'z':
            name = "empty" + std::to_string(number++) + ".bin";
            contents[name] = "";
            message.AttachDiskFile(dir.write(name, ""), "");
            break;
        case 'R':
            message.RebuildMessage();
            break;
        }
    }
    message.RebuildMessage();
    return contents;
}

}  // namespace ruzo_test
