/*
 * Picks the secret of a send from the window: the typed password when there is one, else a stored
 * one found through the given places, and otherwise an ESecretError that names where it looked.
 */
#include "app/window/WindowLogin.h"

#include <chrono>

#include "app/Keyring.h"
#include "support/Exceptions.h"

namespace tvl {

namespace {

// A write may wait for the user to unlock the keyring in its own prompt.
constexpr std::chrono::seconds KeyringWriteTimeOut{60};

}  // namespace

TWindowSecrets SystemWindowSecrets() {
    return {SystemPlaces(), [](const std::string& key, const klv::TSecret& secret) {
                WriteKeyring(key, secret, KeyringWriteTimeOut);
            }};
}

TLoginSecret WindowSecret(const QString& typed, const std::string& user, const std::string& host,
                          int port, const TSecretPlaces& places) {
    if (!typed.isEmpty()) return {klv::TSecret(typed.toStdString()), "the password field"};
    std::string looked = "パスワード欄が空";
    // An empty stored secret counts as none found, so the error below is raised.
    if (TLoginSecret stored = FindStoredSecret(user, host, port, places, looked); !stored.Secret.Empty())
        return stored;
    throw klv::ESecretError("パスワードが見つかりません (" + KeyringKey(user, host, port) + "): " + looked + "。");
}

}  // namespace tvl
