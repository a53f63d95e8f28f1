#pragma once
// Delivering a mail definition: one composed message and one SMTP client per send, both
// released on every way out.
#include <chrono>

#include <functional>

#include "delivery/LoginSettings.h"
#include "delivery/MailCharset.h"
#include "mail/MailDates.h"
#include "mail/smtp/SmtpClient.h"
#include "mail/smtp/SmtpFailure.h"
#include "maildef/MailData.h"

namespace tvl {

struct TDeliveryOptions {
    // The reply time-out in time units (0 waits without limit), and the length of one unit:
    // a second, shortened only by tests.
    int TimeOut = 60;
    std::chrono::milliseconds TimeUnit{1000};
    // Progress of the message data; each command and reply line of the dialogue.
    ruzo::TProgressEvent OnProgress;
    ruzo::TDialogueEvent OnDialogue;
    // Called once the end-of-data line was handed to the socket: from then on the server may
    // hold the message, and Cancel() is ignored.
    std::function<void()> OnDataEnd;
    // The charset the message goes out in (MailCharset.h).
    TCharsetChoice Charset = TCharsetChoice::Auto;
    // The clock, zone and random source of the message's Date, Message-ID and boundaries.
    ruzo::TMailEnvironment Environment;
    // Finds the password or token of SMTPUSER= on the server and port (both in UTF-8, as the
    // keyring and .netrc keep them); called once, before
    // anything connects, only for a definition with SMTPUSER=. It raises when none is found.
    std::function<TLoginSecret(const std::string& user, const std::string& host, int port)>
        FindSecret;
    // The folder of the definition file, which a relative SMTPCAFILE= is taken from; empty:
    // the working folder.
    std::string DefinitionFolder;
};

class TDelivery {
public:
    explicit TDelivery(TDeliveryOptions options = {}) : FOptions(std::move(options)) {}

    // Composes the definition's message and delivers it to its SMTP server and port; true when
    // the server accepted it, logged in as SMTPUSER= where set. A connection setting that
    // cannot be used (an SMTPHELO= name that EHLO cannot carry, a TLS setting: TlsSettings.h,
    // an SMTPAUTH= that names no mechanism) raises before the secret is looked up and anything
    // is composed. Why a delivery failed is in LastFailure(), with a hint where a setting may
    // be the cause. Exceptions (no secret found, an unreadable attachment or one whose size
    // changed while it was sent (the data then ends without its end line), a socket that
    // cannot be opened at once) pass through after the message and the client are released.
    // The definition is not changed.
    bool Send(const TMailData& data);
    const ruzo::TSmtpFailure& LastFailure() const { return FLastFailure; }
    // Called while Send waits (from an event it lets through): drops the connection at once,
    // without QUIT, and Send returns false with a failure of cause Cancelled; before anything
    // connects (while the secret is looked up) nothing connects then. Ignored outside Send and
    // once the end-of-data line went out, as the server may hold the message by then.
    void Cancel();

private:
    // The login SMTPUSER= asks for, with its secret; none without SMTPUSER=. `settings` are
    // the definition's, as Utf8Settings gives them.
    ruzo::TSmtpLogin LoginFor(const TMailData& data, const TConnectionSettings& settings) const;

    TDeliveryOptions FOptions;
    ruzo::TSmtpFailure FLastFailure;
    // The client of the Send under way, until its end-of-data line went out.
    ruzo::TSMTPClient* FCancellable = nullptr;
    // Set by a Cancel while there is no client to cancel; Send clears it before it looks up
    // the secret and stops after composing when it is set.
    bool FCancelledEarly = false;
};

}  // namespace tvl
