/*
 * Checks a loaded mail definition before sending and throws on the first problem it finds.
 * CheckAddresses passes each To, Cc and Bcc entry, then the sender when set, to CheckAddress with
 * its key. CheckAddress builds a message prefixed with the definition's position and that key.
 * CheckAttachLines tests each attachment path on the file system. Both quote definition text
 * through Shown, so messages come out UTF-8 with control bytes made visible.
 */
#include "maildef/SendingChecks.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "maildef/Mailbox.h"
#include "support/Codec.h"
#include "support/Exceptions.h"

namespace tvl {

namespace {

// A text of the record for a message: UTF-8, control bytes shown as \xNN.
std::string Shown(const TMailData& data, const std::string& text) {
    std::string utf8;
    // When data.Utf8 throws, the text is decoded as Windows-31J instead, which does not fail, so
    // the message can still be built.
    try {
        utf8 = data.Utf8(text);
    } catch (const klv::EEncodingError&) {
        utf8 = klv::DisplayFromWindows31J(text);
    }
    std::string shown;
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes 0x80 and above are kept, so multi-byte UTF-8 characters pass whole; a tab, for
        // example, becomes \x09.
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        shown += escaped;
    }
    return shown;
}

void CheckAddress(const TMailData& data, std::string_view key, const std::string& name,
                  const std::string& address) {
    if (IsMailbox(address)) return;
    const std::string where = data.Where(key) + std::string(key) + ": ";
    if (address.empty())
        throw klv::EConvertError(where + "\"" + Shown(data, name) + "\" has no address");
    std::string text = where + "\"" + Shown(data, address) + "\" is not a mail address";
    if (address.find(';') != std::string::npos) text += " (separate addresses with \",\")";
    throw klv::EConvertError(text);
}

}  // namespace

void CheckAddresses(const TMailData& data) {
    for (std::size_t i = 0; i < data.ToCount(); ++i)
        CheckAddress(data, "TO=", data.ToName(i), data.ToAddress(i));
    for (std::size_t i = 0; i < data.CcCount(); ++i)
        CheckAddress(data, "CC=", data.CcName(i), data.CcAddress(i));
    for (std::size_t i = 0; i < data.BccCount(); ++i)
        CheckAddress(data, "BCC=", data.BccName(i), data.BccAddress(i));
    if (!data.FFromAddress.empty()) CheckAddress(data, "FROM=", data.FFromName, data.FFromAddress);
}

void CheckAttachLines(const TMailData& data) {
    namespace fs = std::filesystem;
    for (const TAttachLine& line : data.FAttachLines) {
        std::error_code error;
        // The error_code overload does not throw. A failed lookup gives a status that counts as
        // not existing, so it too is reported as "does not exist".
        const fs::file_status status = fs::status(line.Path, error);
        const char* problem = !fs::exists(status)        ? "does not exist"
                              : fs::is_directory(status) ? "is a directory"
                                                         : nullptr;
        if (!problem) continue;
        const std::string value = Shown(data, line.Value);
        throw klv::EFOpenError(data.DefinitionPath() + ":" + std::to_string(line.Line) +
                               ": ATTACH=: \"" + value + "\" " + problem +
                               (line.Path == value ? "" : " (" + line.Path + ")"));
    }
}

}  // namespace tvl
