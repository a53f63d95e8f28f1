#include "delivery/Compose.h"

#include "delivery/MailCharset.h"

namespace tvl {

namespace {

void FillMessage(ruzo::TMailMessage& message, const TMailData& data, const TMailTexts& texts,
                 std::chrono::local_seconds now) {
    message.ClearMessage();
    message.SetTextEncoding(texts.TextEncoding);
    message.SetCharset(texts.Charset);
    message.PutTextPlain(texts.Body);
    message.PutFrom(texts.FromName, data.FFromAddress);
    for (std::size_t i = 0; i < data.ToCount(); ++i)
        message.ToList.AddNameAddress(texts.ToNames[i], data.ToAddress(i));
    for (std::size_t i = 0; i < data.CcCount(); ++i)
        message.CcList.AddNameAddress(texts.CcNames[i], data.CcAddress(i));
    message.PutSubject(texts.Subject);
    message.PutDate(now);
    if (!data.AttachFile().empty())
        message.AttachDiskFile(data.AttachFile(), "", ruzo::etBase64, texts.AttachmentName,
                               texts.AttachmentNameUtf8);
}

}  // namespace

std::unique_ptr<ruzo::TMailMessage> ComposeMessage(const TMailData& data,
                                                   const ruzo::TMailEnvironment& environment,
                                                   TCharsetChoice charset) {
    auto message = std::make_unique<ruzo::TMailMessage>(environment);
    FillMessage(*message, data, ConvertForMail(data, data.AttachFile(), charset),
                environment.localNow());
    if (message->NeedRebuild) message->RebuildMessage();
    return message;
}

}  // namespace tvl
