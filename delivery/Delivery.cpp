#include "delivery/Delivery.h"

#include <memory>

#include "delivery/Compose.h"

namespace tvl {

bool TDelivery::Send(const TMailData& data) {
    FLastFailure = {};
    // Composed before anything connects, so the server never waits on the rebuild.
    auto message = ComposeMessage(data, FOptions.Environment);
    auto client = std::make_unique<ruzo::TSMTPClient>();
    client->Name = "SMTP";
    client->MailMessage = message.get();
    client->SetTimeOut(FOptions.TimeOut);
    client->Conversation().SetTimeUnit(FOptions.TimeUnit);
    client->SetOnProgress(FOptions.OnProgress);
    client->OnDialogue = FOptions.OnDialogue;

    client->Host = data.FSMTPServer;
    client->Port = data.FSMTPPort;
    try {
        client->OpenSession();
    } catch (...) {
        FLastFailure = client->LastFailure();
        throw;
    }
    bool delivered = client->SendMailMessage();
    FLastFailure = client->LastFailure();
    client->Quit();
    // The client goes first: it refers to the message.
    client.reset();
    return delivered;
}

}  // namespace tvl
