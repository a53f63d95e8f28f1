#pragma once
// Quoted strings (RFC 5322 3.2.4, RFC 2045 5.1) for printable ASCII texts, and the
// percent-encoded UTF-8 parameter values (RFC 2231) for any other text.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ruzo {

// Whether every byte is printable ASCII (0x20-0x7E).
bool IsPrintableAscii(std::string_view text);

// The text as a quoted string, with " and \ escaped by a backslash: a display name or a
// parameter value.
std::string QuotedString(std::string_view text);

// `param*=UTF-8''…` for UTF-8 text, every byte outside the attribute characters written as
// %XX; when that line would exceed the fold width, the continued form param*0*=UTF-8''…,
// param*1*=…, each piece split between whole characters so that its line fits. Pairs of
// parameter name and value, in order.
std::vector<std::pair<std::string, std::string>> ExtendedParams(std::string_view param,
                                                                std::string_view utf8);

}  // namespace ruzo
