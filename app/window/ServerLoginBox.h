#pragma once
// The connection and login entries of the main window, below the server and port: security
// mode, user, password (for this send, or kept in the keyring), and behind «詳細設定» the login
// mechanism, CA file, certificate fingerprint and HELO name. The values are the definition
// file's SMTP keys as texts; empty means the key is not written.
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace tvl {

struct TServerEntries {
    QString Security;  // SMTPSECURITY=: tls, starttls, none; empty: chosen by the port
    QString User;      // SMTPUSER=
    QString Auth;      // SMTPAUTH=
    QString CaFile;    // SMTPCAFILE=
    QString Fingerprint;  // SMTPFINGERPRINT=
    QString Helo;      // SMTPHELO=

    bool operator==(const TServerEntries&) const = default;
};

class TServerLoginBox : public QWidget {
public:
    explicit TServerLoginBox(QWidget* parent);

    // Shows `entries`; a value the choices do not hold is added as a choice of its own, so a
    // save writes it back as it was. The details open when one of them is set.
    void SetEntries(const TServerEntries& entries);
    TServerEntries Entries() const;
    void ShowDetails(bool shown);

    QLabel* lblSecurity;
    QComboBox* cmbSecurity;
    QLabel* lblUser;
    QLineEdit* edtUser;
    QLabel* lblPassword;
    QLineEdit* edtPassword;  // never saved in the file
    QCheckBox* chkKeyring;   // «キーリングに保存する»
    QToolButton* btnDetails;
    QWidget* pnlDetails;
    QLabel* lblAuth;
    QComboBox* cmbAuth;
    QLabel* lblCaFile;
    QLineEdit* edtCaFile;
    QLabel* lblFingerprint;
    QLineEdit* edtFingerprint;
    QLabel* lblHelo;
    QLineEdit* edtHelo;

    // The controls in their tab order.
    QList<QWidget*> TabOrder() const;

private:
    void LayOut();
};

}  // namespace tvl
