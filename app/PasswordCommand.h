#pragma once
// --password-command: a command that writes the password or access token on its standard
// output, for token helpers and secrets handed over by a job runner.
#include <chrono>
#include <string>

#include "support/Secret.h"

namespace tvl {

// Runs `command` with /bin/sh -c (standard input and the environment are the program's own)
// and returns the first line of its standard output without its CR/LF. Raises ESecretError
// when the command cannot start, exits other than with 0, is killed, is still running after
// `timeOut` (it is killed then), or gives an empty first line; the message names the failure
// and quotes the command's standard error (control bytes escaped), never its output.
klv::TSecret RunPasswordCommand(const std::string& command, std::chrono::milliseconds timeOut);

}  // namespace tvl
