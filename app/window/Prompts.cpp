/*
 * Builds the window's message boxes and file dialogs. The kind helpers fill a TMessageBox with the
 * kind's title and buttons, and SetUpMessageBox turns it into a QMessageBox. TQtPrompts shows that
 * box, or a file dialog, modally and reduces the outcome to a bool, a path or a list of paths.
 */
#include "app/window/Prompts.h"

#include <QFileDialog>
#include <QPushButton>

namespace tvl {

const char* const ApplicationTitle = "タルヴェル";

namespace {

QString KindTitle(TBoxKind kind) {
    switch (kind) {
        case TBoxKind::Error: return QStringLiteral("エラー");
        case TBoxKind::Information: return QStringLiteral("情報");
        case TBoxKind::Confirmation: return QStringLiteral("確認");
    }
    // This is reached only for a value outside the enum, which leaves the box with an empty title.
    return {};
}

QMessageBox::Icon KindIcon(TBoxKind kind) {
    switch (kind) {
        case TBoxKind::Error: return QMessageBox::Critical;
        case TBoxKind::Information: return QMessageBox::Information;
        case TBoxKind::Confirmation: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

TMessageBox KindBox(TBoxKind kind, const QString& text, TBoxButtons buttons) {
    return {kind, KindTitle(kind), text, buttons};
}

void SetUpChoosingDialog(QFileDialog& dialog, const QString& title, QFileDialog::FileMode mode) {
    dialog.setWindowTitle(title);
    dialog.setFileMode(mode);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The pattern *.* would hide names without a dot, and the save dialog adds no extension:
    // the caption keeps "(*.*)" while the hidden last group "(*)" is the pattern used.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(QStringLiteral("すべてのファイル (*.*) (*)"));
}

}  // namespace

TMessageBox ErrorBox(const QString& text) { return KindBox(TBoxKind::Error, text, TBoxButtons::OK); }

TMessageBox InformationBox(const QString& text) {
    return KindBox(TBoxKind::Information, text, TBoxButtons::OK);
}

TMessageBox ConfirmationBox(const QString& text) {
    return KindBox(TBoxKind::Confirmation, text, TBoxButtons::YesNo);
}

TMessageBox ApplicationErrorBox(const QString& message) {
    QString text = message;
    // For example, "connection lost" becomes "connection lost.", while a message ending in "." or
    // ")" stays as it is.
    if (!text.isEmpty() && text.back() > QChar(u'.')) text += u'.';
    return {TBoxKind::Error, QString::fromUtf8(ApplicationTitle), text, TBoxButtons::OK};
}

void SetUpMessageBox(QMessageBox& dialog, const TMessageBox& box) {
    dialog.setIcon(KindIcon(box.Kind));
    dialog.setWindowTitle(box.Title);
    dialog.setText(box.Text);
    switch (box.Buttons) {
        case TBoxButtons::OK:
            // The single button is made the default, so Enter presses it and Show reports true for
            // it.
            dialog.setDefaultButton(dialog.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
            break;
        case TBoxButtons::Yes:
            dialog.setDefaultButton(dialog.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole));
            break;
        case TBoxButtons::YesNo: {
            dialog.setDefaultButton(dialog.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole));
            // No is the escape button, so Escape presses it; Yes stays the default that Show
            // counts as true.
            dialog.setEscapeButton(dialog.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole));
            break;
        }
    }
}

bool TQtPrompts::Show(QWidget* parent, const TMessageBox& box) {
    QMessageBox dialog(parent);
    SetUpMessageBox(dialog, box);
    dialog.exec();
    // The answer is whether the clicked button is the default: OK and Yes give true, and No gives
    // false.
    return dialog.clickedButton() == dialog.defaultButton();
}

QString TQtPrompts::AskSaveFileName(QWidget* parent) {
    // Qt's own dialog, so that its Japanese translation and overwrite question apply.
    return QFileDialog::getSaveFileName(parent, QString(), QString(), QString(), nullptr,
                                        QFileDialog::DontUseNativeDialog);
}

void SetUpOpenDialog(QFileDialog& dialog) {
    SetUpChoosingDialog(dialog, QStringLiteral("ファイルを開く"), QFileDialog::ExistingFile);
}

void SetUpAttachDialog(QFileDialog& dialog) {
    SetUpChoosingDialog(dialog, QStringLiteral("添付するファイルを選ぶ"), QFileDialog::ExistingFiles);
}

QString TQtPrompts::AskOpenFileName(QWidget* parent) {
    QFileDialog dialog(parent);
    SetUpOpenDialog(dialog);
    // An accepted dialog with nothing selected yields an empty path too, the same answer as
    // Cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

QStringList TQtPrompts::AskAttachFileNames(QWidget* parent) {
    QFileDialog dialog(parent);
    SetUpAttachDialog(dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    // ExistingFiles lets several files be chosen at once; a cancel gives an empty list rather than
    // a partial one.
    return dialog.selectedFiles();
}

}  // namespace tvl
