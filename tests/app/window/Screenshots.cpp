/*
 * Produces screenshots by driving a real configuration window with FakePrompts. WriteScreenshots
 * loads the sample, saves the window and an address dialog, and captures the About box through
 * WhenModal. It then sends to a LoopbackSmtp that refuses the recipient, and finally fills a
 * second window. Each capture goes through Save, which prints whether its PNG was written; the
 * exit code is 0 only when every capture succeeded.
 */
#include "tests/app/window/Screenshots.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>

#include "app/window/AddressTableModel.h"
#include "app/window/AttachmentGroup.h"
#include "app/window/AttachmentTableModel.h"
#include "app/window/ConfigForm.h"
#include "app/window/EditMailAddress.h"
#include "app/window/ServerLoginBox.h"
#include "tests/app/window/FakePrompts.h"
#include "tests/app/window/LoopbackSmtp.h"

namespace apptest {

namespace {

bool Save(QWidget& widget, const QString& folder, const char* name) {
    // Pending events are processed first so that layouts and repaints from the earlier steps
    // appear in the grab.
    QApplication::processEvents();
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    const bool saved = widget.grab().save(path, "PNG");
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

// The box of a send whose recipient the server refuses, as the window shows it.
bool SaveRefusedRecipientBox(tvl::T_ConfigForm& form, FakePrompts& prompts, const QString& folder) {
    // The server lives only for this call; its port goes into the form before the save action
    // starts.
    LoopbackSmtp server;
    server.RcptReply = "550 5.1.1 no such user";
    QTemporaryDir saved;
    form.edtSMTPServer->setText(QStringLiteral("127.0.0.1"));
    form.edtSMTPPort->setValue(server.Port());
    prompts.SaveFileName = saved.filePath(QStringLiteral("sample.def"));
    // One Yes answers the first box the save shows; the refused RCPT must then produce a second
    // box, of the error kind.
    prompts.Answers = {true};
    prompts.Boxes.clear();
    form.acnSaveToFile->trigger();
    // Any other count or kind means the send never reached the refused recipient, and no
    // screenshot is taken.
    if (prompts.Boxes.size() != 2 || prompts.Boxes[1].Kind != tvl::TBoxKind::Error) {
        std::fprintf(stderr, "the send did not end with a failure box\n");
        return false;
    }
    // The recorded box is rebuilt as a real QMessageBox and shown without a modal loop, so it can
    // be grabbed directly.
    QMessageBox box(&form);
    tvl::SetUpMessageBox(box, prompts.Boxes[1]);
    box.show();
    return Save(box, folder, "send-failed-box.png");
}

// The sample with a Bcc row, three attachments (one of them gone since it was added) and a
// login to a provider's submission port, the details open.
bool SaveFilledWindow(FakePrompts& prompts, const QString& folder) {
    tvl::T_ConfigForm form(prompts);
    form.show();
    // This loads prompts.OpenFileName, which WriteScreenshots sets to the sample before calling
    // here.
    form.acnLoadFromFile->trigger();
    form.memBCC->Append(QStringLiteral("監査"), QStringLiteral("audit@example.jp"));
    QTemporaryDir files;
    const QString minutes = files.filePath(QStringLiteral("12月度 議事録.pdf"));
    const QString gone = files.filePath(QStringLiteral("旧版.xlsx"));
    QFile(minutes).open(QIODevice::WriteOnly);
    // The empty file is resized so the attachment has a nonzero size to show in the grid.
    QFile::resize(minutes, 1234567);
    QFile(gone).open(QIODevice::WriteOnly);
    form.gbxAttach->AddFiles({QStringLiteral(TARVELLE_SOURCE_DIR "/examples/report.csv"), minutes, gone});
    // The file is removed after it was added, and the refresh makes its row show as missing.
    QFile::remove(gone);
    form.gbxAttach->memAttach->Refresh();
    form.gbxAttach->grdAttach->clearSelection();  // the missing file's red shows unselected
    form.edtSMTPServer->setText(QStringLiteral("smtp.example.jp"));
    form.edtSMTPPort->setValue(587);
    tvl::TServerLoginBox& login = *form.pnlServerLogin;
    login.SetEntries({QStringLiteral("starttls"), QStringLiteral("taro@example.jp"), QStringLiteral("PLAIN"),
                      QString(), QString(), QStringLiteral("client.example.jp")});
    login.edtPassword->setText(QStringLiteral("password"));
    login.chkKeyring->setChecked(true);
    return Save(form, folder, "main-window-filled.png");
}

}  // namespace

int WriteScreenshots(const QString& folder) {
    // A folder that cannot be created fails at once with exit code 1.
    if (!QDir().mkpath(folder)) return 1;
    QCoreApplication::setApplicationName(QStringLiteral("タルヴェル"));
    FakePrompts prompts;
    prompts.OpenFileName = QStringLiteral(TARVELLE_SOURCE_DIR "/examples/sample.def");
    tvl::T_ConfigForm form(prompts);
    form.show();
    form.acnLoadFromFile->trigger();
    // Any box during loading means the sample did not load cleanly; its text is printed and no
    // screenshot is written.
    if (!prompts.Boxes.empty()) {
        std::fprintf(stderr, "%s\n", qPrintable(prompts.Boxes.front().Text));
        return 1;
    }
    bool ok = Save(form, folder, "main-window.png");

    // The dialog opens on the name and address of the first To row from the sample.
    tvl::T_EditMailAddress dialog(&form, prompts, QStringLiteral("名前 / メールアドレスを編集してください"),
                                  form.memTO->MailName(0), form.memTO->MailAddress(0));
    dialog.show();
    ok = Save(dialog, folder, "address-dialog.png") && ok;
    dialog.hide();

    bool about = false;
    // The About box is modal, so it is captured from the WhenModal timer and closed so that
    // trigger can return; about stays false if no modal widget appears.
    WhenModal<QWidget>([&](QWidget& box) {
        about = Save(box, folder, "about-box.png");
        box.close();
    });
    form.acnAboutUs->trigger();
    ok = SaveRefusedRecipientBox(form, prompts, folder) && ok;
    ok = SaveFilledWindow(prompts, folder) && ok;
    // The About capture and every other capture must succeed for exit code 0.
    return ok && about ? 0 : 1;
}

}  // namespace apptest
