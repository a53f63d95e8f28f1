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
    TShowFatalError showFatalError;
};

std::optional<TWindowModule> LoadModule() {
    TWindowModule entries{};
    std::string why;
    if (OpenModule(ModuleName, {{"tarvelle_run_window", reinterpret_cast<void**>(&entries.run)},
                                {"tarvelle_show_fatal_error",
                                 reinterpret_cast<void**>(&entries.showFatalError)}},
                   why))
        return entries;
    std::cerr << "tarvelle: ウィンドウのモジュールを読み込めません: " << why << "\n" << std::flush;
    return std::nullopt;
}

}  // namespace

int RunWindowModule(int& argc, char** argv) {
    const auto module = LoadModule();
    return module ? module->run(&argc, argv) : 1;
}

bool ShowFatalErrorBox(int& argc, char** argv, const std::string& text) {
    const auto module = LoadModule();
    if (module) module->showFatalError(&argc, argv, text.c_str());
    return module.has_value();
}

}  // namespace tvl
