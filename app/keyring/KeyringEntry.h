#pragma once
// The keyring module's entry points: the desktop keyring (Secret Service or KWallet) through
// QtKeychain, service "tarvelle". The program loads the module only when a login needs a
// secret, so a send without a login starts without QtKeychain and D-Bus. Each call runs its job
// on a local event loop of the running QCoreApplication and gives up after `timeOutMs`.
// Keys are UTF-8; on failure, `error` (of `errorSize` bytes) holds a UTF-8 reason.
#include <cstddef>

extern "C" {

// What a call found.
enum TKeyringResult : int { krDone = 0, krNotFound = 1, krFailed = 2 };

// Hands the secret read to the caller, which copies it; the module wipes its own copy.
using TTakeSecret = void (*)(void* context, const char* data, std::size_t size);

int tarvelle_keyring_read(const char* key, int timeOutMs, TTakeSecret take, void* context,
                          char* error, std::size_t errorSize);
using TKeyringRead = int (*)(const char*, int, TTakeSecret, void*, char*, std::size_t);

int tarvelle_keyring_write(const char* key, const char* data, std::size_t size, int timeOutMs,
                           char* error, std::size_t errorSize);
using TKeyringWrite = int (*)(const char*, const char*, std::size_t, int, char*, std::size_t);

// krNotFound when there was no entry.
int tarvelle_keyring_delete(const char* key, int timeOutMs, char* error, std::size_t errorSize);
using TKeyringDelete = int (*)(const char*, int, char*, std::size_t);

}
