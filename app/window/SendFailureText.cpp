/*
 * Composes the text of the window's box for a failed send: the fixed failure line, then the reason
 * from the failure or an exception's message, then at most one hint line. A cancelled send gets
 * its own text alone.
 */
#include "app/window/SendFailureText.h"

namespace tvl {

namespace {

using ruzo::TSmtpCause;

constexpr auto FailedLine = u"送信に失敗しました。";
constexpr auto CancelledText = u"送信を中止しました。メールは送信されていません。";
constexpr auto ConnectionHint =
    u"SMTP サーバ名とポートが正しいか、\r\n"
    "もしくはファイアウオール等でブロックしていないか確認してください。";

QString WithHint(const QString& reason, const ruzo::TSmtpFailure& failure) {
    QString text = QString::fromUtf16(FailedLine);
    if (!reason.isEmpty()) text += QStringLiteral("\r\n") + reason;
    // The delivery's own hint wins, and the hint about server, port and firewall is added only
    // when there is none and the connection never came up.
    if (!failure.Hint.empty())
        text += QStringLiteral("\r\n") + QString::fromStdString(failure.Hint);
    else if (IsConnectionFailure(failure))
        text += QStringLiteral("\r\n") + QString::fromUtf16(ConnectionHint);
    return text;
}

}  // namespace

bool IsConnectionFailure(const ruzo::TSmtpFailure& failure) {
    // Any failure after the greeting step had a working connection, so the connection hint does
    // not apply to it, whatever its cause.
    if (failure.Step != ruzo::SmtpStep::Greeting) return false;
    if (failure.Cause == TSmtpCause::TimeOut) return true;
    return failure.Cause == TSmtpCause::SocketError &&
           (failure.SocketErrorKind == ruzo::TErrorEvent::eeLookup ||
            failure.SocketErrorKind == ruzo::TErrorEvent::eeConnect);
}

QString SendFailureText(const ruzo::TSmtpFailure& failure) {
    if (failure.Cause == TSmtpCause::Cancelled) return QString::fromUtf16(CancelledText);
    // The hint gets a line of its own rather than Describe()'s « — » after the cause.
    ruzo::TSmtpFailure reason = failure;
    // Clearing the hint on the copy keeps Describe() from putting it on the reason line, while the
    // untouched failure still carries it into WithHint.
    reason.Hint.clear();
    return WithHint(QString::fromStdString(reason.Describe()), failure);
}

QString SendExceptionText(const QString& message, const ruzo::TSmtpFailure& failure) {
    return WithHint(message, failure);
}

}  // namespace tvl
