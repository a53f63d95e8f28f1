#pragma once
// Finds and opens a module of the program: beside the program in the build tree, and in the
// installed library folder (TARVELLE_MODULE_DIR, relative to the program's folder).
#include <initializer_list>
#include <string>
#include <utility>

namespace tvl {

// The handle of the first candidate that opens and has every symbol of `symbols` (pointers
// filled in, in order); nullptr with `why` set when none does.
void* OpenModule(const char* name, std::initializer_list<std::pair<const char*, void**>> symbols,
                 std::string& why);

}  // namespace tvl
