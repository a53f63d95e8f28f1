#pragma once
// The window's texts at the form boundary: Qt's UTF-16 texts in the editors, byte strings in
// the mail definition's encoding (Windows-31J or UTF-8).
#include <QFont>
#include <QString>
#include <QValidator>
#include <string>
#include <string_view>

#include "support/TextEncoding.h"

class QLineEdit;

namespace tvl {

// Names a control.
template <class W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Names a control and puts it at its place on the form, in pixels.
template <class W>
W* Place(W* widget, const char* name, int left, int top, int width, int height) {
    Named(widget, name)->setGeometry(left, top, width, height);
    return widget;
}

// The forms' fonts, 12 pixels high: "ＭＳ Ｐゴシック" for the controls, "ＭＳ ゴシック" for the
// body; both are mapped onto installed fonts at start-up.
QFont ProportionalFormFont();
QFont FixedFormFont();

// The text without the characters U+0000-U+0020 at either end; the full-width space stays, as
// the definition's trimming keeps it.
QString BlankTrimmed(const QString& text);

// Nothing but blanks (U+0000-U+0020) and full-width spaces (U+3000).
bool IsBlankText(const QString& text);

// Bytes the text takes in Windows-31J: one for ASCII and half-width katakana, two for every
// other character (those with no Windows-31J form included, which are refused elsewhere).
int Windows31JLength(const QString& text);

// Bytes the text takes in `encoding`: Windows31JLength, or the length of its UTF-8.
int FileTextLength(const QString& text, klv::TTextEncoding encoding);

// The text in a definition's encoding, and back. In Windows-31J these raise
// klv::EEncodingError naming the first character with no Windows-31J form, or the first bytes
// that are not Windows-31J; every character has a UTF-8 form.
std::string ToFileText(const QString& text, klv::TTextEncoding encoding);
QString FromFileText(std::string_view text, klv::TTextEncoding encoding);

// Refuses an edit that makes the editor's text longer than `limit` bytes in `encoding`. A text
// set by the program (a row loaded from a file) may be longer once admitted; it can still be
// shortened.
class TByteLimitValidator : public QValidator {
public:
    TByteLimitValidator(QLineEdit* editor, int limit, klv::TTextEncoding encoding);
    // Call before setText with a text that may be longer: QLineEdit validates it too, and
    // refuses no later edit once its text was found invalid.
    void Admit(const QString& text);
    State validate(QString& input, int& pos) const override;

private:
    int FLimit;
    klv::TTextEncoding FEncoding;
    int FCeiling;  // the larger of the limit and the length of the editor's current text
};

}  // namespace tvl
