/*
 * Reaches the desktop keyring through a shared module loaded on first use, and builds the
 * USER@HOST:PORT keys that entries are stored under. Module() loads it once and caches its three
 * entry points. ReadKeyring turns an unloadable module or a keyring failure into an answer with a
 * reason, while WriteKeyring and DeleteKeyring go through LoadedModule and raise ESecretError.
 * Each call passes a zeroed 512-byte buffer that the module may fill with its reason.
 */
#include "app/Keyring.h"

#include <array>

#include "app/ModuleLoader.h"
#include "app/keyring/KeyringEntry.h"
#include "support/Exceptions.h"

namespace tvl {
namespace {

constexpr const char* ModuleName = "libtarvelle_keyring.so";

struct TKeyringModule {
    TKeyringRead read = nullptr;
    TKeyringWrite write = nullptr;
    TKeyringDelete remove = nullptr;
    std::string why;  // when not loaded
};

// Loaded once, at the first use.
const TKeyringModule& Module() {
    // A function-local static, so the load runs once even with several threads, and a failed load
    // is remembered rather than retried.
    static const TKeyringModule module = [] {
        TKeyringModule m;
        if (!OpenModule(ModuleName, {{"tarvelle_keyring_read", reinterpret_cast<void**>(&m.read)},
                                     {"tarvelle_keyring_write", reinterpret_cast<void**>(&m.write)},
                                     {"tarvelle_keyring_delete", reinterpret_cast<void**>(&m.remove)}},
                        m.why))
            m.read = nullptr;
        return m;
    }();
    return module;
}

const TKeyringModule& LoadedModule() {
    const TKeyringModule& module = Module();
    if (!module.read) throw klv::ESecretError("キーリングのモジュールを読み込めません: " + module.why);
    return module;
}

int Milliseconds(std::chrono::milliseconds time) { return static_cast<int>(time.count()); }

using TErrorText = std::array<char, 512>;

// The callback the module hands the stored bytes to; context is the caller's TSecret, which is
// replaced with a copy of those bytes.
void TakeSecret(void* context, const char* data, std::size_t size) {
    *static_cast<klv::TSecret*>(context) = klv::TSecret(std::string(data, size));
}

}  // namespace

// For example, user "a", host "h" and port 587 give "a@h:587".
std::string KeyringKey(const std::string& user, const std::string& host, int port) {
    return user + "@" + host + ":" + std::to_string(port);
}

std::string KeyringKey(const TMailData& data) {
    return KeyringKey(data.Utf8(data.FSettings.User), data.Utf8(data.FSMTPServer), data.FSMTPPort);
}

TSourceAnswer ReadKeyring(const std::string& key, std::chrono::milliseconds timeOut) {
    const TKeyringModule& module = Module();
    if (!module.read) return {{}, "キーリングのモジュールを読み込めません: " + module.why};
    TSourceAnswer answer;
    TErrorText error{};
    const int result =
        module.read(key.c_str(), Milliseconds(timeOut), TakeSecret, &answer.Secret, error.data(), error.size());
    // A found but empty secret counts as unusable, not as an answer.
    if (result == krDone && !answer.Secret.Empty()) return answer;
    answer.Secret.Clear();
    answer.Why = result == krNotFound ? "キーリングにない" : std::string("キーリングを使えない: ") + error.data();
    return answer;
}

void WriteKeyring(const std::string& key, const klv::TSecret& secret, std::chrono::milliseconds timeOut) {
    const TKeyringModule& module = LoadedModule();
    TErrorText error{};
    if (module.write(key.c_str(), secret.View().data(), secret.View().size(), Milliseconds(timeOut),
                     error.data(), error.size()) != krDone)
        throw klv::ESecretError("キーリングに保存できません (" + key + "): " + error.data());
}

void DeleteKeyring(const std::string& key, std::chrono::milliseconds timeOut) {
    const TKeyringModule& module = LoadedModule();
    TErrorText error{};
    // Only krFailed is an error, so an entry the keyring reports as not found ends like one that
    // was removed.
    if (module.remove(key.c_str(), Milliseconds(timeOut), error.data(), error.size()) == krFailed)
        throw klv::ESecretError("キーリングから削除できません (" + key + "): " + error.data());
}

}  // namespace tvl
