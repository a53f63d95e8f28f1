/*
 * Carries out --store-password and --forget-password. The definition gives the login key; then the
 * password is asked for twice and written, or the entry is deleted, and the outcome is reported.
 */
#include "app/PasswordModes.h"

#include <chrono>
#include <ostream>
#include <string>

#include "app/Keyring.h"
#include "app/TerminalPrompt.h"
#include "maildef/MailData.h"
#include "support/Exceptions.h"

namespace tvl {
namespace {

std::string LoginKey(const std::string& definition) {
    TMailData data;
    data.LoadDefinition(definition);
    // Both checks come before any prompt, so a definition without a login or server fails without
    // asking anything.
    if (data.FSettings.User.empty())
        throw klv::ESecretError("定義ファイルに SMTPUSER= がありません: " + definition + "。");
    if (data.FSMTPServer.empty())
        throw klv::ESecretError("定義ファイルに SMTP=サーバー:ポート がありません: " + definition + "。");
    return KeyringKey(data);
}

// An empty first answer fails with the terminal's reason; an empty second answer never matches a
// non-empty first.
klv::TSecret AskTwice(const std::string& key) {
    TSourceAnswer first = ReadFromTerminal(key + " のパスワード: ");
    if (first.Secret.Empty()) throw klv::ESecretError("パスワードを読めません: " + first.Why + "。");
    TSourceAnswer second = ReadFromTerminal("もう一度入力してください: ");
    if (second.Secret.View() != first.Secret.View())
        throw klv::ESecretError("2 回の入力が一致しません。保存しませんでした。");
    return std::move(first.Secret);
}

}  // namespace

void RunPasswordMode(const TCommandLine& command, std::ostream& report) {
    const std::string key = LoginKey(command.Definition);
    // Whole seconds from --timeout, which the keyring calls take as milliseconds.
    const std::chrono::seconds timeOut(command.TimeOut);
    if (command.Mode == TRunMode::StorePassword) {
        WriteKeyring(key, AskTwice(key), timeOut);
        report << key << " のパスワードをキーリングに保存しました。\n";
    } else {
        // Some keyrings report a missing entry as deleted, so both end the same way.
        DeleteKeyring(key, timeOut);
        report << key << " のパスワードはキーリングにありません (削除しました)。\n";
    }
    report.flush();
}

}  // namespace tvl
