/*
 * Builds the connection and login panel and moves TServerEntries in and out of it. SetEntries puts
 * each SMTP key's text into a combo box or an editor, and Entries reads the same fields back; the
 * password and keyring box are not part of the entries. Combo choices carry the key's value as
 * item data, and a value the fixed choices lack is shown as one extra item, so it survives a load
 * and a save unchanged. The details panel opens through its toggle button, or when SetEntries
 * finds one of its four keys set.
 */
#include "app/window/ServerLoginBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>

#include "app/window/FormText.h"

namespace tvl {

namespace {

// The buddy lets the label's & mnemonic move the focus to its control.
QLabel* BuddyLabel(QWidget* parent, const char* name, const QString& caption, QWidget* buddy) {
    auto* label = Named(new QLabel(caption, parent), name);
    label->setBuddy(buddy);
    return label;
}

// A key's value in ASCII: host names, fingerprints and key values take no input method.
QLineEdit* AsciiEdit(QWidget* parent, const char* name) {
    auto* editor = Named(new QLineEdit(parent), name);
    editor->setAttribute(Qt::WA_InputMethodEnabled, false);
    return editor;
}

// Each choice shows its caption and carries the key's value.
QComboBox* Choices(QWidget* parent, const char* name,
                   std::initializer_list<std::pair<QString, QString>> choices) {
    auto* box = Named(new QComboBox(parent), name);
    for (const auto& [caption, value] : choices) box->addItem(caption, value);
    // The number of fixed choices is kept on the box as a dynamic property, so Choose can tell
    // them apart from an added value without any other state.
    box->setProperty("fixedChoices", box->count());
    return box;
}

// A value that none of the fixed choices carries is added after them, in place of the last
// such value.
void Choose(QComboBox* box, const QString& value) {
    const int fixed = box->property("fixedChoices").toInt();
    while (box->count() > fixed) box->removeItem(fixed);
    // findData compares item data exactly and case-sensitively, so "TLS" does not match "tls" and
    // is shown as an unknown value.
    int index = box->findData(value);
    if (index < 0) {
        box->addItem(value + QStringLiteral(" (不明な値)"), value);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

// This reads the item data, so a caption, or the «(不明な値)» suffix, never reaches the entries.
QString Chosen(const QComboBox* box) { return box->currentData().toString(); }

}  // namespace

TServerLoginBox::TServerLoginBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnlServerLogin"));
    cmbSecurity = Choices(this, "cmbSecurity",
                          {{QStringLiteral("自動"), QString()},
                           {QStringLiteral("なし"), QStringLiteral("none")},
                           {QStringLiteral("STARTTLS"), QStringLiteral("starttls")},
                           {QStringLiteral("SSL/TLS"), QStringLiteral("tls")}});
    cmbSecurity->setToolTip(QStringLiteral("自動: ポート 465 は SSL/TLS、ログインするときは STARTTLS、"
                                           "それ以外は暗号化なし"));
    lblSecurity = BuddyLabel(this, "lblSecurity", QStringLiteral("暗号化(&T)"), cmbSecurity);
    edtUser = Named(new QLineEdit(this), "edtUser");
    edtUser->setPlaceholderText(QStringLiteral("ログインしないときは空"));
    lblUser = BuddyLabel(this, "lblUser", QStringLiteral("ユーザー名(&O)"), edtUser);
    edtPassword = Named(new QLineEdit(this), "edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setPlaceholderText(QStringLiteral("保存済みを使う"));
    edtPassword->setToolTip(QStringLiteral("空のときは、キーリングか ~/.netrc に保存したパスワードを使います"));
    lblPassword = BuddyLabel(this, "lblPassword", QStringLiteral("パスワード(&P)"), edtPassword);
    chkKeyring = Named(new QCheckBox(QStringLiteral("キーリングに保存する(&W)"), this), "chkKeyring");
    chkKeyring->setToolTip(QStringLiteral("保存または送信のときに、入力したパスワードをデスクトップの"
                                          "キーリングに保存します。ファイルには保存しません。"));
    btnDetails = Named(new QToolButton(this), "btnDetails");
    btnDetails->setText(QStringLiteral("詳細設定(&H)"));
    btnDetails->setCheckable(true);
    btnDetails->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The arrow points right while the details are hidden; ShowDetails turns it down when they
    // open.
    btnDetails->setArrowType(Qt::RightArrow);

    pnlDetails = Named(new QWidget(this), "pnlDetails");
    cmbAuth = Choices(pnlDetails, "cmbAuth",
                      {{QStringLiteral("自動"), QString()},
                       {QStringLiteral("PLAIN"), QStringLiteral("PLAIN")},
                       {QStringLiteral("LOGIN"), QStringLiteral("LOGIN")},
                       {QStringLiteral("CRAM-MD5"), QStringLiteral("CRAM-MD5")},
                       {QStringLiteral("XOAUTH2"), QStringLiteral("XOAUTH2")},
                       {QStringLiteral("OAUTHBEARER"), QStringLiteral("OAUTHBEARER")}});
    lblAuth = BuddyLabel(pnlDetails, "lblAuth", QStringLiteral("認証方式"), cmbAuth);
    edtHelo = AsciiEdit(pnlDetails, "edtHelo");
    edtHelo->setPlaceholderText(QStringLiteral("このマシンの名前"));
    lblHelo = BuddyLabel(pnlDetails, "lblHelo", QStringLiteral("HELO 名"), edtHelo);
    edtCaFile = Named(new QLineEdit(pnlDetails), "edtCaFile");
    edtCaFile->setPlaceholderText(QStringLiteral("システムの証明書"));
    lblCaFile = BuddyLabel(pnlDetails, "lblCaFile", QStringLiteral("CA ファイル"), edtCaFile);
    edtFingerprint = AsciiEdit(pnlDetails, "edtFingerprint");
    edtFingerprint->setPlaceholderText(QStringLiteral("sha256:…"));
    lblFingerprint = BuddyLabel(pnlDetails, "lblFingerprint", QStringLiteral("証明書のフィンガープリント"),
                                edtFingerprint);
    // This lifts QLineEdit's default cap of 32767 characters, so a long value from a file is never
    // cut off when shown.
    for (QLineEdit* editor : {edtUser, edtCaFile, edtFingerprint, edtHelo})
        editor->setMaxLength(std::numeric_limits<int>::max());

    LayOut();
    // ShowDetails sets the button's checked state itself, so calling it re-enters through toggled
    // at most once, then stops because the state no longer changes. The call below sets the closed
    // state at start-up.
    connect(btnDetails, &QToolButton::toggled, this, &TServerLoginBox::ShowDetails);
    ShowDetails(false);
}

void TServerLoginBox::LayOut() {
    // This grid has no parent yet; it becomes owned by the column layout when it is added there
    // below.
    auto* login = new QGridLayout;
    login->setContentsMargins(0, 0, 0, 0);
    login->addWidget(lblSecurity, 0, 0);
    login->addWidget(cmbSecurity, 0, 1);
    login->addWidget(lblUser, 0, 2);
    login->addWidget(edtUser, 0, 3, 1, 2);
    login->addWidget(lblPassword, 1, 0);
    login->addWidget(edtPassword, 1, 1);
    login->addWidget(chkKeyring, 1, 2, 1, 2);
    login->addWidget(btnDetails, 1, 4, Qt::AlignRight);
    // Only the editor columns 1 and 3 take spare width, so the labels keep their natural size.
    login->setColumnStretch(1, 1);
    login->setColumnStretch(3, 1);

    auto* details = new QGridLayout(pnlDetails);
    details->setContentsMargins(0, 0, 0, 0);
    details->addWidget(lblAuth, 0, 0);
    details->addWidget(cmbAuth, 0, 1);
    details->addWidget(lblHelo, 0, 2);
    details->addWidget(edtHelo, 0, 3);
    details->addWidget(lblCaFile, 1, 0);
    details->addWidget(edtCaFile, 1, 1);
    details->addWidget(lblFingerprint, 1, 2);
    details->addWidget(edtFingerprint, 1, 3);
    details->setColumnStretch(1, 1);
    details->setColumnStretch(3, 1);

    // Passing this makes the column the widget's layout, with the login rows above the details
    // panel.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(login);
    column->addWidget(pnlDetails);
}

void TServerLoginBox::ShowDetails(bool shown) {
    btnDetails->setChecked(shown);
    btnDetails->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    pnlDetails->setVisible(shown);
}

void TServerLoginBox::SetEntries(const TServerEntries& entries) {
    Choose(cmbSecurity, entries.Security);
    edtUser->setText(entries.User);
    Choose(cmbAuth, entries.Auth);
    edtCaFile->setText(entries.CaFile);
    edtFingerprint->setText(entries.Fingerprint);
    edtHelo->setText(entries.Helo);
    // Only the four detail keys decide here, since Security and User are always visible; for
    // example, a Helo alone opens the panel, and all four empty closes it again.
    ShowDetails(!(entries.Auth.isEmpty() && entries.CaFile.isEmpty() && entries.Fingerprint.isEmpty() &&
                  entries.Helo.isEmpty()));
}

TServerEntries TServerLoginBox::Entries() const {
    // The fields follow TServerEntries' declaration order: Security, User, Auth, CaFile,
    // Fingerprint, Helo.
    return {Chosen(cmbSecurity), edtUser->text(),        Chosen(cmbAuth),
            edtCaFile->text(),   edtFingerprint->text(), edtHelo->text()};
}

// The detail controls come right after btnDetails, so Tab reaches them after the toggle while the
// panel is open, and hidden widgets are skipped while it is closed.
QList<QWidget*> TServerLoginBox::TabOrder() const {
    return {cmbSecurity, edtUser, edtPassword, chkKeyring, btnDetails,
            cmbAuth,     edtHelo, edtCaFile,   edtFingerprint};
}

}  // namespace tvl
