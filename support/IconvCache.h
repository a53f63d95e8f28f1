#pragma once
// Conversion descriptors of the C library, opened once and kept: opening one loads the
// library's conversion modules, and closing the last user of a module unloads it again, so a
// descriptor opened and closed for every text costs more than the conversion itself.
#include <iconv.h>

namespace klv {

// The descriptor from `from` to `to` for this thread, in its initial state; (iconv_t)-1 when
// the C library has no such conversion. Closed when the thread ends.
iconv_t CachedIconv(const char* to, const char* from);

}  // namespace klv
