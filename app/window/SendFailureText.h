#pragma once
// The text of the box for a send from the window that failed: the reason line the command line
// prints, then what the user may check or change.
#include <QString>

#include "mail/smtp/SmtpFailure.h"

namespace tvl {

// Whether the failure left no connection to the server at all: its name not found, the
// connection refused, or no greeting in time. Only then are server name, port and firewall
// worth checking.
bool IsConnectionFailure(const ruzo::TSmtpFailure& failure);

// «送信に失敗しました。», the step and cause of `failure`, and on its own line the hint of the
// delivery, or for a failed connection the one about server name, port and firewall. A send
// the user cancelled (before its end-of-data line, so the server holds no mail) says so alone.
QString SendFailureText(const ruzo::TSmtpFailure& failure);
// The same for a send that an exception ended: its message stands for the reason line.
QString SendExceptionText(const QString& message, const ruzo::TSmtpFailure& failure);

}  // namespace tvl
