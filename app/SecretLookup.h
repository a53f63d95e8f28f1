#pragma once
// Where the password or access token of a login comes from, the first that has one:
//   1. --password-command: the first line of its output;
//   2. the desktop keyring, key USER@HOST:PORT (a read waits at most 5 s);
//   3. the .netrc file ($NETRC, else ~/.netrc): the entry for HOST with login USER;
//   4. the terminal, when standard input is one: asked with echo off.
#include <functional>
#include <string>

#include "app/Arguments.h"
#include "app/SourceAnswer.h"
#include "delivery/LoginSettings.h"
#include "support/Secret.h"

namespace tvl {

// The places besides the command; tests put their own in.
struct TSecretPlaces {
    std::function<TSourceAnswer(const std::string& key)> Keyring;
    std::string NetrcPath;  // empty: no .netrc to read
    std::function<TSourceAnswer(const std::string& prompt)> Terminal;
};

// The program's places: the keyring module, $NETRC or ~/.netrc, the terminal.
TSecretPlaces SystemPlaces();

// The secret stored for `user` (UTF-8) at `host`:`port` in the keyring or .netrc, with where it
// came from; an empty secret when neither has one, each place's reason appended to `looked`
// after «、».
TLoginSecret FindStoredSecret(const std::string& user, const std::string& host, int port,
                              const TSecretPlaces& places, std::string& looked);

// The secret for `user` (UTF-8) at `host`:`port`, with where it came from for messages:
// "--password-command", "the keyring", the .netrc path (~/ for the home folder), "the terminal". Raises ESecretError when the password
// command fails (its own message) and when no place has one: «パスワードが見つかりません
// (USER@HOST:PORT): …» naming each place looked at and why it had none.
TLoginSecret FindSecret(const TCommandLine& command, const std::string& user,
                        const std::string& host, int port, const TSecretPlaces& places);
TLoginSecret FindSecret(const TCommandLine& command, const std::string& user,
                        const std::string& host, int port);

}  // namespace tvl
