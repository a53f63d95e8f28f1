#pragma once
// Asks for a password on the terminal with echo off.
#include <string>

#include "app/SourceAnswer.h"

namespace tvl {

// Only when standard input is a terminal: writes `prompt` to the terminal (/dev/tty, else
// standard error), reads one line from standard input with echo off and gives it without its
// line break. Echo comes back on every way out: a return, an exception, and SIGINT, SIGTERM,
// SIGHUP or SIGQUIT, whose handlers put the terminal back before the signal ends the program.
// No secret, with why, when standard input is not a terminal or the line is empty or ends
// before its line break.
TSourceAnswer ReadFromTerminal(const std::string& prompt);

}  // namespace tvl
