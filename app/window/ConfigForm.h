#pragma once
// The main window: the To, Cc and Bcc lists, the files to attach, sender, subject, body, SMTP
// server and login of one mail definition, saved to a definition file (left read-only) and sent
// at once on request, or sent without a file; loaded back (also from a file dropped on the
// window), cleared. While a send started here waits for the server, every action is disabled
// and closing is refused: the record being sent belongs to the save action.
#include <QHash>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "app/window/WindowLogin.h"
#include "maildef/MailData.h"
#include "support/about/AboutForm.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableView;

namespace tvl {

class TAddressTableModel;
class TAttachmentGroup;
class TDelivery;
class TPrompts;
class TServerLoginBox;

class T_ConfigForm : public QWidget {
public:
    explicit T_ConfigForm(TPrompts& prompts, QWidget* parent = nullptr);
    ~T_ConfigForm() override;

    // Action handlers; the row actions tell their list by the action that ran.
    void aclConfigUpdate();
    void acnAddExecute(QAction* action);
    void acnEditExecute(QAction* action);
    void acnDeleteExecute(QAction* action);
    void acnSaveToFileExecute();
    void acnSendExecute();
    void acnLoadFromFileExecute();
    void acnClearExecute();
    void acnAboutUsExecute();
    void acnExitExecute();

    TAddressTableModel* memTO;
    TAddressTableModel* memCC;
    TAddressTableModel* memBCC;
    QGroupBox* gbxTO;
    QPushButton* btnTOAdd;
    QPushButton* btnTOEdit;
    QPushButton* btnTODelete;
    QTableView* grdTO;
    QGroupBox* gbxCC;
    QPushButton* btnCCAdd;
    QPushButton* btnCCEdit;
    QPushButton* btnCCDelete;
    QTableView* grdCC;
    QGroupBox* gbxBCC;
    QPushButton* btnBCCAdd;
    QPushButton* btnBCCEdit;
    QPushButton* btnBCCDelete;
    QTableView* grdBCC;
    TAttachmentGroup* gbxAttach;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLineEdit* edtFromName;
    QLineEdit* edtFromAddress;
    QLineEdit* edtSubject;
    QPlainTextEdit* memBodyText;
    QLineEdit* edtSMTPServer;
    QSpinBox* edtSMTPPort;
    TServerLoginBox* pnlServerLogin;
    QPushButton* btnLoadFromFile;
    QPushButton* btnSaveToFile;
    QPushButton* btnSend;
    QPushButton* btnAboutUs;
    QPushButton* btnClear;
    QPushButton* btnExit;
    QProgressBar* prgSend;  // shown during a send
    // Shown beside the progress bar during a send; enabled until the end-of-data line went out.
    QPushButton* btnCancelSend;

    QAction* acnTOAdd;
    QAction* acnTOEdit;
    QAction* acnTODelete;
    QAction* acnCCAdd;
    QAction* acnCCEdit;
    QAction* acnCCDelete;
    QAction* acnBCCAdd;
    QAction* acnBCCEdit;
    QAction* acnBCCDelete;
    QAction* acnSaveToFile;
    QAction* acnSend;
    QAction* acnLoadFromFile;
    QAction* acnClear;
    QAction* acnAboutUs;
    QAction* acnExit;

    klv::TKAboutForm cmpAraSow;
    // Where a login's password is looked for and kept.
    TWindowSecrets Secrets = SystemWindowSecrets();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct TList {
        TAddressTableModel& Table;
        QTableView& Grid;
    };
    class TSendingState;

    void CreateControls();
    void LayOutControls();
    void CreateActions();
    void SetTabOrder();
    void Guarded(const std::function<void()>& handler);
    TList ActiveDataSet(QAction* action);
    void ValidateInput();
    // The checked entries in `data`; false, after telling the user, when they cannot be taken.
    // A text that Windows-31J cannot carry turns the record into UTF-8: at once for a send
    // without a file, for a file when the user agrees.
    bool TakeEntries(TMailData& data, bool forFile);
    void FormToMailData(TMailData& data, bool useLoadedBytes) const;
    void MailDataToForm(const TMailData& data);
    // Loads the definition file at `path` into the window, or raises why it cannot.
    void LoadFile(const QString& path);
    void SaveAndOfferSend(const QString& path, TMailData& data);
    // Takes the encoding a save wrote the record in, and its ATTACH= lines, for the next save.
    void AdoptEncoding(const TMailData& saved);
    // Keeps the typed password in the keyring when the user asked for it and `data` logs in.
    void KeepPasswordIfAsked(const TMailData& data);
    // Sends the definition of `definitionFolder`, where a relative SMTPCAFILE= is found.
    void Send(TMailData& data, const std::string& definitionFolder);
    // Sends through `delivery`; the text of the failure box, or an empty text once sent.
    static QString FailureOfSend(TDelivery& delivery, const TMailData& data);
    // The window title: the program's, after the name of the file the entries were loaded
    // from or saved to; the program's alone for an empty path.
    void ShowFileInTitle(const QString& path);

    TPrompts& FPrompts;
    bool FSending = false;
    // The bytes of every text of the last loaded file, by its converted text: a character
    // with two Windows-31J codes (an NEC-selected and an IBM extension) is saved back in
    // the code it was read in.
    QHash<QString, std::string> FLoadedBytes;
    // The encoding of the last file loaded or saved, which the next save writes: a file keeps
    // its encoding, and cleared entries are Windows-31J.
    klv::TTextEncoding FEncoding = klv::TTextEncoding::Windows31J;
    bool FByteOrderMark = false;
    // The folder of the file last loaded or saved, where a send without a file finds a relative
    // SMTPCAFILE=; empty: the working folder.
    std::string FDefinitionFolder;
};

}  // namespace tvl
