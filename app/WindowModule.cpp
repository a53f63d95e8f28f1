/*
 * Opens the window library by name, resolves its tarvelle_run_window entry into a function pointer
 * and runs it with the program's arguments; when loading fails, it prints the loader's reason and
 * returns 1.
 */
#include "app/WindowModule.h"

#include <iostream>
#include <optional>

#include "app/ModuleLoader.h"
#include "app/window/ModuleEntry.h"

namespace tvl {
namespace {

constexpr const char* ModuleName = "libtarvelle_window.so";

struct TWindowModule {
    TRunWindow run;
};

std::optional<TWindowModule> LoadModule() {
    TWindowModule entries{};
    std::string why;
    if (OpenModule(ModuleName, {{"tarvelle_run_window", reinterpret_cast<void**>(&entries.run)}}, why))
        return entries;
    std::cerr << "tarvelle: ウィンドウのモジュールを読み込めません: " << why << "\n" << std::flush;
    return std::nullopt;
}

}  // namespace

int RunWindowModule(int& argc, char** argv) {
    const auto module = LoadModule();
    // argc goes by address, so the module's entry can change the argument count.
    return module ? module->run(&argc, argv) : 1;
}

}  // namespace tvl
