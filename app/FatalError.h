#pragma once
// The outermost handler's report of an exception that ends the sending mode.
#include <string>

namespace tvl {

// «<program>: <message>» and a line feed: one line on standard error, nothing else. A
// message about a definition starts with its «PATH:LINE:» already.
std::string FatalErrorText(const std::string& program, const std::string& message);

}  // namespace tvl
