#include "support/TextEncoding.h"

#include "support/Codec.h"
#include "support/Exceptions.h"

namespace klv {

std::string Utf8From(TTextEncoding encoding, std::string_view text) {
    switch (encoding) {
        case TTextEncoding::Windows31J: return Utf8FromWindows31J(text);
        case TTextEncoding::Utf8: return std::string(text);
    }
    throw EEncodingError("unknown text encoding");
}

}  // namespace klv
