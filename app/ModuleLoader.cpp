/*
 * Looks for a shared module first beside the running program and then in the module folder below
 * it, and opens the first candidate that has every requested symbol.
 */
#include "app/ModuleLoader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace tvl {

void* OpenModule(const char* name, std::initializer_list<std::pair<const char*, void**>> symbols,
                 std::string& why) {
    std::error_code error;
    // The program's own path comes from /proc; when it cannot be read, the candidates are taken
    // relative to the current directory.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto folder = error ? std::filesystem::path(".") : program.parent_path();
    for (const auto& candidate : {folder / name, folder / TARVELLE_MODULE_DIR / name}) {
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            why = dlerror();
            continue;
        }
        bool complete = true;
        for (const auto& [symbol, address] : symbols) {
            *address = dlsym(module, symbol);
            complete = complete && *address;
        }
        if (complete) return module;
        why = candidate.string() + ": entry points missing";
    }
    return nullptr;
}

}  // namespace tvl
