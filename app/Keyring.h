#pragma once
// The desktop keyring, service "tarvelle", through the keyring module (app/keyring/), which is
// loaded at the first call so that a send without a login never loads QtKeychain or D-Bus.
#include <chrono>
#include <string>

#include "app/SourceAnswer.h"
#include "maildef/MailData.h"
#include "support/Secret.h"

namespace tvl {

// A read gives up after this long: a locked keyring must not hold the program on its prompt.
inline constexpr std::chrono::milliseconds KeyringReadTimeOut{5000};

// The key of a login: USER@HOST:PORT (UTF-8).
std::string KeyringKey(const std::string& user, const std::string& host, int port);
// The key of the definition's SMTPUSER= on its server and port.
std::string KeyringKey(const TMailData& data);

// The secret stored under `key`; none, with why, when there is no entry, the module cannot be
// loaded, the keyring fails (no bus, no service, locked) or does not answer within `timeOut`.
TSourceAnswer ReadKeyring(const std::string& key, std::chrono::milliseconds timeOut);

// Stores `secret` under `key`, over an older one. Raises ESecretError with the keyring's reason.
void WriteKeyring(const std::string& key, const klv::TSecret& secret, std::chrono::milliseconds timeOut);

// Removes the entry of `key`; one that is not there is no error. Raises ESecretError with the
// keyring's reason on failure.
void DeleteKeyring(const std::string& key, std::chrono::milliseconds timeOut);

}  // namespace tvl
