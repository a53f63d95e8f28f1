/*
 * Turns the program's arguments into a TCommandLine and supplies the usage and version texts.
 * ParseCommandLine walks the arguments once, left to right. Help and version answer at once, while
 * mode options and value options fill a local mode and the line. The first argument that is not an
 * option, or the one after "--", becomes the definition, and every later non-blank argument
 * becomes an attachment. Conflicts between the chosen mode and the other options are checked only
 * after the whole option list is read, so where each option stands does not matter, and each usage
 * error comes back as a UsageError line built by Answer, with its reason in Error.
 */
#include "app/Arguments.h"

#include <charconv>
#include <optional>

#include "support/TextRoutines.h"
#include "support/Version.h"

namespace tvl {

namespace {

// Builds a fresh line holding only the mode and the message, so options read before a help,
// version or usage answer are dropped and every other field keeps its default.
TCommandLine Answer(TRunMode mode, std::string error = {}) {
    TCommandLine line;
    line.Mode = mode;
    line.Error = std::move(error);
    return line;
}

// Decimal digits only, within MinTimeOut..MaxTimeOut; 0 for anything else.
int TimeOutOf(const std::string& text) {
    // Examples: "90" gives 90; "4000" is above MaxTimeOut and gives 0; "12a" stops before the end
    // and gives 0; "-5" fails the first-character test; a number too large for int comes back with
    // an error code and gives 0.
    int seconds = 0;
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, seconds);
    // The first-character test rejects a leading sign, which from_chars accepts for '-', and last
    // != end rejects trailing text.
    if (text.empty() || text[0] < '0' || text[0] > '9' || error != std::errc() || last != end)
        return 0;
    // Zero can serve as the failure value because MinTimeOut is 1, so the caller only has to test
    // for 0.
    return seconds >= MinTimeOut && seconds <= MaxTimeOut ? seconds : 0;
}

// The choice a --charset value names, letter case ignored; nullopt for any other value.
std::optional<TCharsetChoice> CharsetOf(std::string text) {
    // ASCII-only lower-casing that does not depend on the locale: "UTF-8" and "Utf-8" both match
    // "utf-8", and other bytes stay as they are.
    for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (text == "auto") return TCharsetChoice::Auto;
    if (text == "iso-2022-jp") return TCharsetChoice::Iso2022Jp;
    if (text == "utf-8") return TCharsetChoice::Utf8;
    return std::nullopt;
}

// The mode an option chooses; Send for any other argument.
TRunMode ModeOption(const std::string& argument) {
    // Only exact matches count; "--DUMP" or "--dump=x" fall through as Send and the caller then
    // rejects them as unknown options.
    if (argument == "--dump") return TRunMode::Dump;
    if (argument == "--store-password") return TRunMode::StorePassword;
    if (argument == "--forget-password") return TRunMode::ForgetPassword;
    return TRunMode::Send;
}

// Callers pass only a mode that ModeOption chose, so their messages always start with an option
// name; the empty default is never reached from them.
std::string ModeName(TRunMode mode) {
    switch (mode) {
        case TRunMode::Dump: return "--dump";
        case TRunMode::StorePassword: return "--store-password";
        case TRunMode::ForgetPassword: return "--forget-password";
        default: return {};
    }
}

// Options that do not go together; empty when they do.
std::string Conflict(TRunMode mode, const TCommandLine& line) {
    // The checks run in this order, so with both --verbose and --progress the message names
    // --verbose only.
    if (mode != TRunMode::Send && line.Verbose)
        return ModeName(mode) + " と --verbose は同時に指定できません。";
    // Auto means neither progress option was given; the message names whichever of --progress or
    // --no-progress came last.
    if (mode != TRunMode::Send && line.Progress != TProgressChoice::Auto)
        return ModeName(mode) +
               (line.Progress == TProgressChoice::On ? " と --progress" : " と --no-progress") +
               " は同時に指定できません。";
    // --dump is not a keyring mode, so it may take --password-command and --body; the keyring
    // modes may take neither.
    const bool keyring = mode == TRunMode::StorePassword || mode == TRunMode::ForgetPassword;
    if (keyring && !line.PasswordCommand.empty())
        return ModeName(mode) + " と --password-command は同時に指定できません。";
    if (keyring && !line.Body.empty()) return ModeName(mode) + " と --body は同時に指定できません。";
    return {};
}

}  // namespace

// One index, next, is shared by the option loop, the definition and the attachments; an option
// that takes a value advances it a second time inside the loop.
TCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    TCommandLine line;
    // Send stands for "no mode option yet" and is the answer when the definition comes without
    // --dump or a keyring option.
    TRunMode mode = TRunMode::Send;
    std::size_t next = 0;
    for (; next < arguments.size(); ++next) {
        const std::string& argument = arguments[next];
        // Help and version answer as soon as they are met, ahead of the conflicts checked after
        // the loop, but an earlier argument that already failed returns first.
        if (argument == "-h" || argument == "--help") return Answer(TRunMode::Help);
        if (argument == "--version") return Answer(TRunMode::Version);
        if (const TRunMode chosen = ModeOption(argument); chosen != TRunMode::Send) {
            // Repeating the same mode option is allowed, while two different ones fail: --dump
            // --forget-password names both in the message.
            if (mode != TRunMode::Send && mode != chosen)
                return Answer(TRunMode::UsageError,
                              ModeName(mode) + " と " + argument + " は同時に指定できません。");
            mode = chosen;
        } else if (argument == "--password-command") {
            // The pre-increment both takes the value and tests that one exists; an empty value is
            // refused because an empty PasswordCommand means none.
            if (++next == arguments.size() || arguments[next].empty())
                return Answer(TRunMode::UsageError, "--password-command の後にコマンドがありません。");
            line.PasswordCommand = arguments[next];
        } else if (argument == "--charset") {
            // Unlike --password-command and --body, an empty value is not refused here; it fails
            // in CharsetOf instead.
            if (++next == arguments.size())
                return Answer(TRunMode::UsageError,
                              "--charset の後に auto、iso-2022-jp、utf-8 のどれかがありません。");
            const std::optional<TCharsetChoice> charset = CharsetOf(arguments[next]);
            if (!charset)
                return Answer(TRunMode::UsageError,
                              "--charset は auto、iso-2022-jp、utf-8 のどれかです: " + arguments[next]);
            line.Charset = *charset;
        } else if (argument == "--body") {
            // An empty Body means no --body, so an empty value is refused; "-" is kept as it is,
            // for standard input.
            if (++next == arguments.size() || arguments[next].empty())
                return Answer(TRunMode::UsageError,
                              "--body の後に本文のファイル (標準入力なら -) がありません。");
            line.Body = arguments[next];
        } else if (argument == "--verbose") {
            line.Verbose = true;
        } else if (argument == "--progress") {
            // Later progress options overwrite earlier ones, so the last one given wins.
            line.Progress = TProgressChoice::On;
        } else if (argument == "--no-progress") {
            line.Progress = TProgressChoice::Off;
        } else if (argument == "--timeout") {
            if (++next == arguments.size())
                return Answer(TRunMode::UsageError, "--timeout の後に秒数 (1～3600) がありません。");
            // TimeOutOf's 0 doubles as the failure sign; on failure the whole line is discarded by
            // Answer.
            line.TimeOut = TimeOutOf(arguments[next]);
            if (line.TimeOut == 0)
                return Answer(TRunMode::UsageError,
                              "--timeout の秒数は 1～3600 の整数です: " + arguments[next]);
        } else if (argument == "--") {
            // Steps past "--" so that the definition is the argument after it, even one starting
            // with "-".
            ++next;
            break;
        } else if (argument.starts_with("-")) {
            // Never read as a file name: a mistyped option must not become a definition path.
            return Answer(TRunMode::UsageError, "不明なオプションです: " + argument);
        } else {
            // The first argument that is not an option stops the loop with next on it, so any
            // later "-x" arguments are attachments, not options.
            break;
        }
    }
    // Reached with next at the definition's place, or at the end when the options ran out; a blank
    // definition counts as none.
    if (next == arguments.size() || IsBlankArgument(arguments[next])) {
        // Only an empty list or a blank first argument opens the window. Options without a
        // definition, such as ["--verbose"] or ["--"], end with next at 1 and are a usage error.
        if (next == 0) return Answer(TRunMode::Window);
        return Answer(TRunMode::UsageError, "定義ファイルが指定されていません。");
    }
    // Conflicts are checked only once a definition is known, so a missing definition is reported
    // first.
    if (const std::string conflict = Conflict(mode, line); !conflict.empty())
        return Answer(TRunMode::UsageError, conflict);
    line.Mode = mode;
    // Kept unchanged, spaces around it included; its blankness was only tested.
    line.Definition = arguments[next];
    // Blank arguments after the definition are left out rather than refused, and the rest keep
    // their order: ["a.def", "x", " ", "y"] attaches x, then y.
    for (++next; next < arguments.size(); ++next)
        if (!IsBlankArgument(arguments[next])) line.Attachments.push_back(arguments[next]);
    return line;
}

// Uses the definition format's own blank test, reading the argument as UTF-8.
bool IsBlankArgument(const std::string& utf8) { return klv::IsBlank(utf8, klv::TTextEncoding::Utf8); }

// One text, with the program name placed on both usage lines; the caller decides where to write
// it.
std::string UsageText(const std::string& programName) {
    return "使い方: " + programName + " [--dump | --verbose] [--timeout 秒数] [--password-command コマンド]\n"
           "                [--charset auto | iso-2022-jp | utf-8] [--body ファイル | -]\n"
           "                [--progress | --no-progress] [--] [定義ファイル [添付ファイル...]]\n"
           "       " + programName + " --store-password | --forget-password [--timeout 秒数] 定義ファイル\n"
           "\n"
           "  引数なし              ウィンドウを開きます。\n"
           "  定義ファイル          メール定義ファイルのメールを SMTP サーバーへ送信します。\n"
           "  添付ファイル...       送信するメールに添付するファイル。定義ファイルの後の引数はすべて、\n"
           "                        書いた順に添付します (ATTACH= のファイルの後。見つからないか\n"
           "                        フォルダーなら警告し、添付せずに送信)。\n"
           "  --body ファイル       本文をこのファイル (- なら標準入力) から、キーとして読まずに\n"
           "                        そのまま取ります。定義ファイルの本文の代わりです。\n"
           "  --dump                送信せず、送信するメッセージ (DATA の後に送る内容) を\n"
           "                        そのまま標準出力に書き出します。サーバーには接続しません。\n"
           "  --verbose             送信し、SMTP の対話を 1 行ずつ標準エラー出力に表示します\n"
           "                        (C: クライアント、S: サーバー、TLS: 暗号化と証明書の確認。\n"
           "                        メッセージ本体はバイト数のみ)。\n"
           "  --progress            標準エラー出力が端末でなくても、メッセージ本体の送信の進み具合を\n"
           "                        表示します。端末なら指定しなくても表示します: 送信が 1 秒を超えると、\n"
           "                        送信済み / 全体のサイズ、割合、速度、残り時間を 1 行に書き換えながら\n"
           "                        表示し、送信が終われば消します。\n"
           "  --no-progress         端末でも進み具合を表示しません。--progress と両方あれば後のほうが\n"
           "                        有効です。どちらも --dump・--store-password・--forget-password とは\n"
           "                        使えません。\n"
           "  --timeout 秒数        サーバーの応答を待つ時間 (1～3600 秒、既定は 60 秒)。\n"
           "                        QUIT の応答は最長 5 秒 (これより短ければその秒数) 待ちます。\n"
           "                        --dump では読むだけで使いません。\n"
           "  --charset 文字コード  メールの文字コード。auto (既定) はすべての文字をどのメールソフトでも\n"
           "                        書いたとおりに読める場合だけ ISO-2022-JP、ほかは UTF-8 にします。\n"
           "                        iso-2022-jp は NEC 特殊文字・IBM 拡張文字も含めて ISO-2022-JP に\n"
           "                        し (半角カナは全角に)、表せない文字があれば UTF-8 にします。\n"
           "                        utf-8 は常に UTF-8 です。\n"
           "  --password-command コマンド\n"
           "                        SMTPUSER= のログインのパスワード (またはアクセス トークン) を\n"
           "                        コマンド (/bin/sh -c で実行) の標準出力の 1 行目から読みます。\n"
           "                        --timeout の秒数で打ち切ります。\n"
           "  --store-password      定義ファイルの SMTPUSER=@サーバー:ポート のパスワードを端末で\n"
           "                        (表示せずに) 2 回尋ね、デスクトップのキーリングに保存します。\n"
           "  --forget-password     そのパスワードをキーリングから削除します (なくても終了コード 0)。\n"
           "  -h, --help            この説明を表示します。\n"
           "  --version             バージョンを表示します。\n"
           "  --                    オプションの終わり。\n"
           "  (オプションは定義ファイルの前に指定します。「-」で始まる名前の定義ファイルは\n"
           "   ./-v のように指定します。送信モードはダイアログを表示せず、エラーは標準エラー出力に\n"
           "   「tarvelle: ファイル:行: メッセージ」の形で書きます。)\n"
           "\n"
           "メール定義ファイル (UTF-8 か Windows-31J。UTF-8 として正しく ASCII 以外を含むか BOM で\n"
           "始まれば UTF-8、ほかは Windows-31J。どちらでもないバイトはエラー。行末 CR LF か LF):\n"
           "  SMTP=サーバー:ポート\n"
           "  TO=\"名前<アドレス>\",<アドレス>,名前 <アドレス>,アドレス,...\n"
           "    (コンマのない並びで <アドレス> を含むものは 1 人: \"佐藤 花子\"<a@x> も 佐藤 花子 <a@x> も同じ。\n"
           "     「;」では区切れません)\n"
           "  CC=名前<アドレス>,...\n"
           "  BCC=名前<アドレス>,... (省略可。RCPT TO だけに使い、ヘッダーには書きません)\n"
           "  FROM=\"名前\"<アドレス> (<アドレス>、アドレス、名前<アドレス>、名前 <アドレス> も可)\n"
           "  SUBJECT=件名\n"
           "  SMTPSECURITY=tls | starttls | none (省略可。省略時はポート 465 なら tls、ほかは\n"
           "    SMTPUSER= があれば starttls、なければ none)\n"
           "  SMTPCAFILE=信頼する CA 証明書の PEM ファイル (省略可。相対パスは定義ファイルのフォルダーから)\n"
           "  SMTPFINGERPRINT=sha256:サーバー証明書の SHA-256 (16 進 64 桁。省略可)\n"
           "  SMTPHELO=EHLO の名前 (省略可)\n"           "  SMTPUSER=ログインのユーザー名 (省略可。パスワードはファイルに書かず、下記の順に探します)\n"
           "  SMTPAUTH=PLAIN | LOGIN | CRAM-MD5 | XOAUTH2 | OAUTHBEARER (省略可。省略時は\n"
           "    サーバーにあれば PLAIN、なければ LOGIN。SMTPPASSWORD= はエラーです)\n"
           "  ATTACH=添付ファイル (省略可。1 行に 1 ファイル。相対パスは定義ファイルのフォルダーから。\n"
           "    ないかフォルダーならエラー)\n"
           "  (SMTP で始まる設定、BCC=、ATTACH= は BODYTEXT= より前だけ。証明書は必ず確認します。\n"
           "   宛先と差出人のアドレスは接続の前に確認します)\n"
           "  BODYTEXT=\n"
           "  本文 (ファイルの終わりまで)\n"
           "\n"
           "パスワード (SMTPUSER= があるとき、最初に見つかったもの):\n"
           "  1. --password-command の出力 (失敗・時間切れ・出力なしはエラー)\n"
           "  2. デスクトップのキーリング (サービス tarvelle、キー ユーザー@サーバー:ポート。\n"
           "     使えない・ロックされている・5 秒以内に応答がなければ次へ)\n"
           "  3. $NETRC か ~/.netrc の machine サーバー login ユーザー password パスワード\n"
           "     (default の項目は使いません)\n"
           "  4. 標準入力が端末なら、表示せずに尋ねます\n"
           "\n"
           "終了コード:\n"
           "  0  送信しました (データ終了に 250 の応答)。--dump では書き出しました。\n"
           "  1  エラー: アドレスが正しくない (To・Cc・Bcc・From)、ATTACH= のファイルがない、\n"
           "     定義ファイルや添付ファイルを読めない、送信中に添付ファイルの大きさが変わった、\n"
           "     定義ファイルの文字コードが正しくない、ポートが整数でない、ソケットを開けない、\n"
           "     不明なオプション、\n"
           "     --timeout の秒数や --charset の値が正しくない、SMTPHELO= の名前が正しくない、\n"
           "     SMTPSECURITY= の値が正しくない、SMTPCAFILE= を読めないか証明書がない、\n"
           "     SMTPFINGERPRINT= の形が正しくない、SMTPAUTH= の値が正しくない、SMTPPASSWORD= がある、\n"
           "     --dump の出力を書き込めない、パスワードが見つからない、--password-command の失敗、\n"
           "     キーリングに保存・削除できない、\n"
           "     --store-password・--forget-password の定義ファイルに SMTPUSER= がない。\n"
           "  2  送信できません: SMTP サーバーや宛先や差出人 (FROM=) がない、サーバーの拒否 (5xx など)、\n"
           "     応答の異常、メッセージがサーバーの SIZE の上限より大きい、証明書の確認の失敗、\n"
           "     STARTTLS がない・拒否された (5xx)、STARTTLS の後の不正なデータ、TLS の失敗、\n"
           "     ログインの拒否 (AUTH への 5xx)、サーバーに AUTH や使える方式がない。\n"
           "  3  一時的な失敗: サーバーの 4xx 応答 (STARTTLS・AUTH への 454 も)、名前解決・接続の失敗、\n"
           "     タイムアウト、切断 (TLS のハンドシェイク中も)。\n";
}

// The program name, the build's TARVELLE_VERSION and a line feed.
std::string VersionText() { return std::string("Tarvelle ") + TARVELLE_VERSION + "\n"; }

}  // namespace tvl
