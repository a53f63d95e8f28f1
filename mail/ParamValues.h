#pragma once
// Parameter values of the Content-Type and Content-Disposition fields: quoted strings for
// printable ASCII, and percent-encoded UTF-8 pieces for any other text.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ruzo {

// Whether every byte is printable ASCII (0x20-0x7E).
bool IsPrintableAscii(std::string_view text);

// The text as a quoted string, with " and \ escaped by a backslash.
std::string QuotedParamValue(std::string_view text);

// `param*=UTF-8''…` for UTF-8 text, every byte outside the attribute characters written as
// %XX; when that line would exceed the fold width, the continued form param*0*=UTF-8''…,
// param*1*=…, each piece split between whole characters so that its line fits. Pairs of
// parameter name and value, in order.
std::vector<std::pair<std::string, std::string>> ExtendedParams(std::string_view param,
                                                                std::string_view utf8);

}  // namespace ruzo
