#pragma once
// --store-password and --forget-password: the keyring entry of the login a definition names,
// key SMTPUSER=@server:port (UTF-8).
#include <iosfwd>

#include "app/Arguments.h"

namespace tvl {

// Loads the definition and raises ESecretError when it has no SMTPUSER= or no server. Store:
// asks twice on the terminal with echo off (standard input must be one; the two answers must
// agree and not be empty) and stores the password, over an older one. Forget: removes it; an
// entry that is not there is no error (some keyrings cannot tell it from one removed). Says
// what was done on `report`; keyring failures raise ESecretError with the keyring's reason.
// The keyring calls wait --timeout seconds at most.
void RunPasswordMode(const TCommandLine& command, std::ostream& report);

}  // namespace tvl
