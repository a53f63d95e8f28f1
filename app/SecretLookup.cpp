/*
 * Looks up a login's secret in a fixed order: the password command when one is given, then the
 * keyring and the .netrc file through FindStoredSecret, then a prompt on the terminal. Each place
 * that has nothing gives a reason, which is appended to a running `looked` text after «、», so the
 * final ESecretError names every place tried. SystemPlaces binds the program's own keyring read,
 * .netrc path and terminal reader, while the five-argument FindSecret takes any places passed in.
 */
#include "app/SecretLookup.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/Keyring.h"
#include "app/PasswordCommand.h"
#include "app/TerminalPrompt.h"
#include "support/Exceptions.h"
#include "support/Netrc.h"

namespace tvl {
namespace {

// $NETRC wins when set and non-empty, else $HOME/.netrc; with neither, the empty path tells
// NetrcEntry there is no file to read.
std::string NetrcPath() {
    if (const char* path = std::getenv("NETRC"); path && *path) return path;
    if (const char* home = std::getenv("HOME"); home && *home)
        return (std::filesystem::path(home) / ".netrc").string();
    return {};
}

// The file's bytes into a secret, so they are wiped with it; none, with why, when it cannot
// be read.
TSourceAnswer NetrcEntry(const std::string& path, const std::string& user, const std::string& host) {
    TSourceAnswer answer;
    if (path.empty()) {
        answer.Why = "~/.netrc なし (HOME がない)";
        return answer;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        answer.Why = path + " を読めない";
        return answer;
    }
    std::string text;
    std::error_code error;
    // Reserving the file's size lets assign fill one buffer without regrowing it; when the size
    // cannot be read, the reserve is skipped and the read still goes ahead.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error) text.reserve(static_cast<std::size_t>(size));
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    const klv::TSecret contents(std::move(text));
    answer.Secret = klv::NetrcPassword(contents.View(), host, user);
    if (answer.Secret.Empty()) answer.Why = path + " に一致する項目なし";
    return answer;
}

// The path as a message shows it: the home folder as ~.
std::string ShownPath(const std::string& path) {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return path;
    const std::string prefix = std::string(home) + "/";
    // The prefix keeps its slash, so with HOME=/home/u the path /home/u/.netrc shows as ~/.netrc,
    // while /home/user2/.netrc is left as it is.
    return path.starts_with(prefix) ? "~/" + path.substr(prefix.size()) : path;
}

}  // namespace

TSecretPlaces SystemPlaces() {
    return {[](const std::string& key) { return ReadKeyring(key, KeyringReadTimeOut); }, NetrcPath(),
            ReadFromTerminal};
}

TLoginSecret FindStoredSecret(const std::string& user, const std::string& host, int port,
                              const TSecretPlaces& places, std::string& looked) {
    TSourceAnswer answer = places.Keyring(KeyringKey(user, host, port));
    if (!answer.Secret.Empty()) return {std::move(answer.Secret), "the keyring"};
    looked += "、" + answer.Why;
    answer = NetrcEntry(places.NetrcPath, user, host);
    if (!answer.Secret.Empty()) return {std::move(answer.Secret), ShownPath(places.NetrcPath)};
    looked += "、" + answer.Why;
    return {};
}

TLoginSecret FindSecret(const TCommandLine& command, const std::string& user,
                        const std::string& host, int port, const TSecretPlaces& places) {
    // A given command is the only place tried: its secret is returned, or its failure propagates,
    // with no fallback to the keyring, .netrc or the terminal.
    if (!command.PasswordCommand.empty())
        return {RunPasswordCommand(command.PasswordCommand, std::chrono::seconds(command.TimeOut)),
                "--password-command"};
    const std::string key = KeyringKey(user, host, port);
    std::string looked = "--password-command なし";
    if (TLoginSecret stored = FindStoredSecret(user, host, port, places, looked); !stored.Secret.Empty())
        return stored;
    TSourceAnswer answer = places.Terminal(key + " のパスワード: ");
    if (!answer.Secret.Empty()) return {std::move(answer.Secret), "the terminal"};
    looked += "、" + answer.Why;
    // For example: «パスワードが見つかりません (KEY): --password-command なし、<keyring reason>、<netrc
    // reason>、標準入力が端末でない。»
    throw klv::ESecretError("パスワードが見つかりません (" + key + "): " + looked + "。");
}

TLoginSecret FindSecret(const TCommandLine& command, const std::string& user,
                        const std::string& host, int port) {
    return FindSecret(command, user, host, port, SystemPlaces());
}

}  // namespace tvl
