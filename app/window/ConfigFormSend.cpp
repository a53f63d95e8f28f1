// The window's sends: of the entries without a file, or of a definition just saved; the
// password they log in with, the cancel button while they run, the box that ends them.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/Keyring.h"
#include "app/window/ConfigForm.h"
#include "app/window/Prompts.h"
#include "app/window/SendFailureText.h"
#include "app/window/ServerLoginBox.h"
#include "delivery/Delivery.h"

namespace tvl {

// Everything a send changes in the window, undone on every way out of it. The cancel button
// cancels `delivery` while it is shown.
class T_ConfigForm::TSendingState {
public:
    TSendingState(T_ConfigForm& form, TDelivery& delivery) : FForm(form) {
        FForm.FSending = true;
        FForm.aclConfigUpdate();
        FForm.prgSend->setRange(0, 0);  // busy until the message data flows
        FForm.prgSend->show();
        FCancel = QObject::connect(FForm.btnCancelSend, &QPushButton::clicked,
                                   [&delivery] { delivery.Cancel(); });
        FForm.btnCancelSend->setEnabled(true);
        FForm.btnCancelSend->show();
        QApplication::setOverrideCursor(Qt::BusyCursor);
    }
    ~TSendingState() {
        QApplication::restoreOverrideCursor();
        FForm.btnCancelSend->hide();
        QObject::disconnect(FCancel);
        FForm.prgSend->hide();
        FForm.FSending = false;
        FForm.aclConfigUpdate();
    }
    TSendingState(const TSendingState&) = delete;
    TSendingState& operator=(const TSendingState&) = delete;

private:
    T_ConfigForm& FForm;
    QMetaObject::Connection FCancel;
};

void T_ConfigForm::acnSendExecute() {
    TMailData data;
    if (!TakeEntries(data, false)) return;
    try {
        KeepPasswordIfAsked(data);
    } catch (const std::exception& e) {
        FPrompts.Show(this, ErrorBox(QString::fromUtf8(e.what())));
        return;
    }
    Send(data, FDefinitionFolder);
}

void T_ConfigForm::KeepPasswordIfAsked(const TMailData& data) {
    const QString password = pnlServerLogin->edtPassword->text();
    if (!pnlServerLogin->chkKeyring->isChecked() || password.isEmpty() || data.FSettings.User.empty()) return;
    Secrets.StoreInKeyring(KeyringKey(data), klv::TSecret(password.toStdString()));
}

void T_ConfigForm::Send(TMailData& data, const std::string& definitionFolder) {
    if (const std::string warning = LoginWarning(data.Utf8Settings()); !warning.empty())
        if (!FPrompts.Show(this, ConfirmationBox(QString::fromStdString(warning) +
                                                 QStringLiteral("\r\n送信しますか？"))))
            return;
    TDeliveryOptions options;
    options.DefinitionFolder = definitionFolder;
    options.FindSecret = [this](const std::string& user, const std::string& host, int port) {
        return WindowSecret(pnlServerLogin->edtPassword->text(), user, host, port, Secrets.Places);
    };
    options.OnProgress = [bar = prgSend](QObject*, std::int64_t total, std::int64_t current) {
        bar->setRange(0, 1000);
        bar->setValue(total > 0 ? static_cast<int>(current * 1000 / total) : 0);
    };
    // From the end-of-data line on the server may hold the mail: no cancelling it then.
    options.OnDataEnd = [button = btnCancelSend] { button->setEnabled(false); };
    TDelivery delivery(std::move(options));
    QString failure;
    {
        TSendingState state(*this, delivery);
        failure = FailureOfSend(delivery, data);
    }
    if (!failure.isEmpty()) {
        FPrompts.Show(this, ErrorBox(failure));
        return;
    }
    FPrompts.Show(this, InformationBox(QStringLiteral("送信しました。")));
}

QString T_ConfigForm::FailureOfSend(TDelivery& delivery, const TMailData& data) {
    try {
        return delivery.Send(data) ? QString() : SendFailureText(delivery.LastFailure());
    } catch (const std::exception& e) {
        // A socket that cannot be opened, an unreadable attachment, a missing secret.
        return SendExceptionText(QString::fromUtf8(e.what()), delivery.LastFailure());
    }
}

}  // namespace tvl
