/*
 * Builds the outgoing message of a mail definition. ComposeMessage gets the converted texts from
 * ConvertForMail, and FillMessage clears the message and puts in the text, sender, recipients,
 * subject, date and attachments. The message is then rebuilt when flagged.
 */
#include "delivery/Compose.h"

#include "delivery/MailCharset.h"

namespace tvl {

namespace {

void FillMessage(ruzo::TMailMessage& message, const TMailData& data,
                 const std::vector<std::string>& attachments, const TMailTexts& texts,
                 std::chrono::local_seconds now) {
    message.ClearMessage();
    message.SetTextEncoding(texts.TextEncoding);
    message.SetCharset(texts.Charset);
    message.PutTextPlain(texts.Body);
    message.PutFrom(texts.FromName, data.FFromAddress);
    // ToNames, CcNames and both attachment name lists are indexed in step with the data's counts,
    // so the converted texts must hold at least that many entries.
    for (std::size_t i = 0; i < data.ToCount(); ++i)
        message.ToList.AddNameAddress(texts.ToNames[i], data.ToAddress(i));
    for (std::size_t i = 0; i < data.CcCount(); ++i)
        message.CcList.AddNameAddress(texts.CcNames[i], data.CcAddress(i));
    // The envelope alone: Bcc has no field.
    for (std::size_t i = 0; i < data.BccCount(); ++i)
        message.BccList.AddNameAddress({}, data.BccAddress(i));
    message.PutSubject(texts.Subject);
    message.PutDate(now);
    for (std::size_t i = 0; i < attachments.size(); ++i)
        message.AttachDiskFile(attachments[i], "", texts.AttachmentNames[i],
                               texts.AttachmentNamesUtf8[i]);
}

}  // namespace

std::unique_ptr<ruzo::TMailMessage> ComposeMessage(const TMailData& data,
                                                   const ruzo::TMailEnvironment& environment,
                                                   TCharsetChoice charset) {
    auto message = std::make_unique<ruzo::TMailMessage>(environment);
    // The paths are fetched once and passed to both ConvertForMail and FillMessage, so the names
    // and the files line up by index.
    const std::vector<std::string> attachments = data.AttachmentPaths();
    FillMessage(*message, data, attachments, ConvertForMail(data, attachments, charset),
                environment.localNow());
    if (message->NeedRebuild) message->RebuildMessage();
    return message;
}

}  // namespace tvl
