#pragma once
// The command line: arguments are UTF-8, as the locale gives them.
#include <string>
#include <vector>

#include "delivery/MailCharset.h"

namespace tvl {

// StorePassword and ForgetPassword: --store-password and --forget-password, for the login
// that the definition names.
enum class TRunMode { Window, Help, Version, Send, Dump, StorePassword, ForgetPassword, UsageError };

// --progress and --no-progress: the progress line of the data on standard error always, never,
// or (Auto, neither given) when standard error is a terminal.
enum class TProgressChoice { Auto, On, Off };

// The reply time-out of --timeout, in seconds.
inline constexpr int DefaultTimeOut = 60;
inline constexpr int MinTimeOut = 1;
inline constexpr int MaxTimeOut = 3600;

// What the command line asks for. Options come before the definition file; every argument
// after it is a file to attach.
struct TCommandLine {
    TRunMode Mode = TRunMode::Window;
    bool Verbose = false;     // --verbose: the SMTP dialogue on standard error
    TProgressChoice Progress = TProgressChoice::Auto;  // the last of --progress, --no-progress
    int TimeOut = DefaultTimeOut;  // --timeout SECONDS; read with --dump too, where nothing waits
    std::string PasswordCommand;  // --password-command CMD: run by /bin/sh -c; empty: none
    TCharsetChoice Charset = TCharsetChoice::Auto;  // --charset auto|iso-2022-jp|utf-8
    std::string Body;         // --body FILE: the body as it stands; "-" standard input; empty: none
    std::string Definition;   // passed on unchanged (not trimmed)
    std::vector<std::string> Attachments;  // in order, unchanged; blank arguments left out
    std::string Error;        // for UsageError: why, in one line
};

// `arguments` without the program's own name. No or a blank first argument opens the window;
// "-h", "--help" and "--version" answer at once; "--" ends the options; any other argument
// starting with "-" before the definition is an unknown option (a file so named is given as
// ./-v). --dump, --store-password and --forget-password choose
// the mode, one at most; --verbose, --progress and --no-progress go with sending alone,
// --password-command not with the keyring modes.
TCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Blank as the definition format counts it: nothing left once blanks and full-width spaces
// (U+3000) are removed at both ends.
bool IsBlankArgument(const std::string& utf8);

// The usage text: argument form, options, definition keys, exit codes.
std::string UsageText(const std::string& programName);
std::string VersionText();

}  // namespace tvl
