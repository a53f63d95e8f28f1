#pragma once
// The password of a send from the window: the one typed for this send, else the one kept in the
// keyring or in .netrc; and a typed password kept in the keyring when the user asks for it.
#include <QString>
#include <functional>
#include <string>

#include "app/SecretLookup.h"
#include "delivery/LoginSettings.h"

namespace tvl {

// Where the window finds and keeps passwords; tests put their own in.
struct TWindowSecrets {
    TSecretPlaces Places;  // the keyring and .netrc; the terminal is never asked
    std::function<void(const std::string& key, const klv::TSecret& secret)> StoreInKeyring;
};

// The system's keyring and .netrc.
TWindowSecrets SystemWindowSecrets();

// The secret for `user` at `host`:`port` (UTF-8): `typed` when it is not empty, else the stored
// one. Raises ESecretError «パスワードが見つかりません (USER@HOST:PORT): パスワード欄が空、…。»
// naming each place looked at.
TLoginSecret WindowSecret(const QString& typed, const std::string& user, const std::string& host,
                          int port, const TSecretPlaces& places);

}  // namespace tvl
