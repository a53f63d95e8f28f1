#pragma once
// What a definition must hold before anything connects. Messages are UTF-8 and start with
// the definition's «PATH:LINE: » (TMailData::Where).
#include "maildef/MailData.h"

namespace tvl {

// Every address of To, Cc, Bcc (in that order) and the sender's, when set, must be a mailbox
// (Mailbox.h). The first that is not raises klv::EConvertError
// «PATH:LINE: TO=: "Sato" is not a mail address», with a hint when it holds ";" (addresses
// are separated by ","), or «… TO=: "佐藤" has no address» for a name without one.
void CheckAddresses(const TMailData& data);

// Every ATTACH= file must exist and not be a folder; else klv::EFOpenError
// «PATH:LINE: ATTACH=: "x.csv" does not exist» (or «is a directory»).
void CheckAttachLines(const TMailData& data);

}  // namespace tvl
