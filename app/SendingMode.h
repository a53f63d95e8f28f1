#pragma once
// The command-line sending mode: tarvelle [options] DEFINITION [ATTACHMENT...].
#include <iosfwd>
#include <string>
#include <vector>

#include "app/Arguments.h"
#include "mail/smtp/SmtpFailure.h"
#include "maildef/MailData.h"

namespace tvl {

// Exit codes a batch job can act on.
enum TExitCode : int {
    ecDelivered = 0,
    ecError = 1,      // an exception escaped: unreadable file, bad port text, socket open
    ecRefused = 2,    // fix the definition or the address: a permanent refusal
    ecTemporary = 3,  // try again later: a 4xx reply, the network, a time-out
};

// Adds each path, unchanged, to the record's FAttachFiles when a file that is not a folder is
// there; for any other, one warning line on `warnings` (the mail goes without it).
void AddAttachments(TMailData& data, const std::vector<std::string>& paths,
                    std::ostream& warnings);

// The exit code for a delivery that failed without an exception.
TExitCode ExitCodeFor(const ruzo::TSmtpFailure& failure);

// Loads the definition (warning on standard error of key lines after its body), takes the body
// from --body, checks every ATTACH= file and every address (raising klv::EConvertError or
// klv::EFOpenError «PATH:LINE: …»), attaches the command line's files that exist (warning of
// the others). Send: ends with ecRefused and «no sender» without a FROM= address; delivers,
// with the dialogue on standard error when verbose and the progress line of the data
// (ProgressLine.h) as --progress, --no-progress or a terminal there decide, and reports a
// failed delivery there. Dump: writes the composed message to `dumpOut` instead; nothing connects.
// Exceptions pass to the caller.
TExitCode RunSendingMode(const TCommandLine& command, std::ostream& dumpOut);

}  // namespace tvl
