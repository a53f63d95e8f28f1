/*
 * Converts texts between Qt strings and the definition's bytes, measures their byte length in its
 * encoding, and bounds line editors by bytes. TByteLimitValidator checks each edit against a
 * ceiling that Admit, run on every textChanged, resets to the larger of the limit and the current
 * text's length.
 */
#include "app/window/FormText.h"

#include <QLineEdit>
#include <algorithm>

#include "support/Codec.h"
#include "support/about/BaseCommonAboutForm.h"

namespace tvl {

namespace {

QFont PixelFont(const QString& family) {
    QFont font(family);
    font.setPixelSize(12);
    return font;
}

}  // namespace

QFont ProportionalFormFont() { return PixelFont(QStringLiteral("ＭＳ Ｐゴシック")); }
QFont FixedFormFont() { return PixelFont(QStringLiteral("ＭＳ ゴシック")); }

QString BlankTrimmed(const QString& text) { return klv::TrimControls(text); }

bool IsBlankText(const QString& text) {
    for (QChar c : text)
        if (c.unicode() > 0x20 && c.unicode() != 0x3000) return false;
    return true;
}

int Windows31JLength(const QString& text) {
    int bytes = 0;
    for (char32_t c : text.toUcs4()) {
        // U+FF61 to U+FF9F are the half-width katakana; for example "aｱ漢" counts 1 + 1 + 2 = 4
        // bytes.
        const bool single = c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F);
        bytes += single ? 1 : 2;
    }
    return bytes;
}

int FileTextLength(const QString& text, klv::TTextEncoding encoding) {
    if (encoding == klv::TTextEncoding::Windows31J) return Windows31JLength(text);
    return static_cast<int>(text.toUtf8().size());
}

std::string ToFileText(const QString& text, klv::TTextEncoding encoding) {
    const QByteArray utf8 = text.toUtf8();
    const std::string_view bytes(utf8.constData(), utf8.size());
    if (encoding == klv::TTextEncoding::Windows31J) return klv::Windows31JFromUtf8(bytes);
    return std::string(bytes);
}

QString FromFileText(std::string_view text, klv::TTextEncoding encoding) {
    return QString::fromStdString(klv::Utf8From(encoding, text));
}

TByteLimitValidator::TByteLimitValidator(QLineEdit* editor, int limit, klv::TTextEncoding encoding)
    : QValidator(editor), FLimit(limit), FEncoding(encoding), FCeiling(limit) {
    // textChanged comes after validate, so the ceiling is the length before the edit.
    connect(editor, &QLineEdit::textChanged, this, &TByteLimitValidator::Admit);
}

void TByteLimitValidator::Admit(const QString& text) {
    // With limit 50, an admitted 60-byte text gives a ceiling of 60. Deleting down to 55 lowers it
    // to 55, so the text cannot grow back past 55, and below 50 the ceiling stays at 50.
    FCeiling = std::max(FLimit, FileTextLength(text, FEncoding));
}

QValidator::State TByteLimitValidator::validate(QString& input, int&) const {
    return FileTextLength(input, FEncoding) <= FCeiling ? Acceptable : Invalid;
}

}  // namespace tvl
