#include "delivery/MailCharset.h"

#include <filesystem>
#include <optional>

#include "maildef/MailData.h"
#include "support/Codec.h"
#include "support/Exceptions.h"
#include "support/Iso2022Jp.h"

namespace tvl {

namespace {

constexpr std::size_t kMaxLineOctets = 998;

// A text of the definition as UTF-8.
std::string Utf8Text(const TMailData& data, const std::string& text) {
    try {
        return data.Utf8(text);
    } catch (const klv::EEncodingError&) {
        if (data.FEncoding != klv::TTextEncoding::Windows31J) throw;
        return klv::DisplayFromWindows31J(text);
    }
}

// The extended form: through Windows-31J, which gives the NEC and IBM codes.
std::optional<std::string> ExtendedIso2022Jp(const std::string& utf8) {
    try {
        const std::string windows31j = klv::Windows31JFromUtf8(utf8);
        if (windows31j.find_first_of(std::string_view("\0\x0E\x0F\x1B", 4)) != std::string::npos)
            return std::nullopt;
        return klv::Iso2022JpFromWindows31J(windows31j);
    } catch (const klv::EEncodingError&) {
        return std::nullopt;
    }
}

// One conversion of UTF-8 texts, and whether every text had a form in it.
class Converter {
public:
    explicit Converter(TCharsetChoice choice) : choice_(choice) {}

    std::string operator()(const std::string& utf8) {
        if (choice_ == TCharsetChoice::Utf8) return utf8;
        auto converted = choice_ == TCharsetChoice::Auto ? klv::Iso2022JpFromUtf8(utf8)
                                                         : ExtendedIso2022Jp(utf8);
        if (!converted) {
            complete_ = false;
            return {};
        }
        return std::move(*converted);
    }

    bool complete() const { return complete_; }

private:
    TCharsetChoice choice_;
    bool complete_ = true;
};

// Quoted-printable when it comes out shorter than base64 (each escape takes three bytes).
ruzo::TEncodingType Utf8BodyEncoding(const std::string& body) {
    std::size_t escaped = 0;
    for (char c : body) escaped += static_cast<unsigned char>(c) > 0x7E || c == '=';
    return body.size() + 2 * escaped < body.size() / 3 * 4 ? ruzo::etQuotedPrintable
                                                           : ruzo::etBase64;
}

// Converts every text; nullopt when ISO-2022-JP was asked for and a text has no form in it
// or a body line comes out too long.
std::optional<TMailTexts> Convert(const TMailData& data,
                                  const std::vector<std::string>& attachmentPaths,
                                  TCharsetChoice choice) {
    const bool iso2022jp = choice != TCharsetChoice::Utf8;
    Converter convert(choice);
    TMailTexts texts;
    texts.Charset = iso2022jp ? "ISO-2022-JP" : "UTF-8";
    for (const std::string& line : data.FBodyLines) {
        std::string converted = convert(Utf8Text(data, line));
        if (iso2022jp && converted.size() > kMaxLineOctets) return std::nullopt;
        texts.Body += converted;
        texts.Body += "\r\n";
    }
    texts.TextEncoding = iso2022jp ? ruzo::et7Bit : Utf8BodyEncoding(texts.Body);
    texts.Subject = convert(Utf8Text(data, data.FSubject));
    texts.FromName = convert(Utf8Text(data, data.FFromName));
    for (std::size_t i = 0; i < data.ToCount(); ++i)
        texts.ToNames.push_back(convert(Utf8Text(data, data.ToName(i))));
    for (std::size_t i = 0; i < data.CcCount(); ++i)
        texts.CcNames.push_back(convert(Utf8Text(data, data.CcName(i))));
    for (const std::string& path : attachmentPaths) {
        texts.AttachmentNamesUtf8.push_back(std::filesystem::path(path).filename().string());
        texts.AttachmentNames.push_back(convert(texts.AttachmentNamesUtf8.back()));
    }
    if (!convert.complete()) return std::nullopt;
    return texts;
}

}  // namespace

TMailTexts ConvertForMail(const TMailData& data, const std::vector<std::string>& attachmentPaths,
                          TCharsetChoice choice) {
    if (choice != TCharsetChoice::Utf8) {
        if (auto texts = Convert(data, attachmentPaths, choice)) return std::move(*texts);
    }
    return *Convert(data, attachmentPaths, TCharsetChoice::Utf8);
}

}  // namespace tvl
