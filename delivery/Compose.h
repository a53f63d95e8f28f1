#pragma once
// The message a mail definition goes out as.
#include <memory>

#include "delivery/MailCharset.h"
#include "mail/MailDates.h"
#include "mail/MailMessage.h"
#include "maildef/MailData.h"

namespace tvl {

// Composed in a fixed order (text, From, To, Cc, Bcc, Subject, Date, the attachments in the
// order of TMailData::AttachmentPaths) and rebuilt; the
// Date is the environment's clock. The Message-ID is left to the delivery, which names the
// connection's local address in it; the charset as `charset` chooses (MailCharset.h). Raises
// klv::EFOpenError for an unreadable attachment.
std::unique_ptr<ruzo::TMailMessage> ComposeMessage(const TMailData& data,
                                                   const ruzo::TMailEnvironment& environment = {},
                                                   TCharsetChoice charset = TCharsetChoice::Auto);

}  // namespace tvl
