#pragma once
// The main window: the To, Cc and Bcc lists, the files to attach, sender, subject, body and
// SMTP server of one mail definition, saved to a definition file (left read-only) and sent at
// once on request, loaded back (also from a file dropped on the window), cleared. While a send
// started here waits for the server, every action is disabled and closing is refused: the
// record being sent belongs to the save action.
#include <QHash>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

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
    QPushButton* btnLoadFromFile;
    QPushButton* btnSaveToFile;
    QPushButton* btnAboutUs;
    QPushButton* btnClear;
    QPushButton* btnExit;
    QProgressBar* prgSend;  // shown during a send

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
    QAction* acnLoadFromFile;
    QAction* acnClear;
    QAction* acnAboutUs;
    QAction* acnExit;

    klv::TKAboutForm cmpAraSow;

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
    QAction* MakeAction(const char* name, const QString& caption, QPushButton* button);
    void Guarded(const std::function<void()>& handler);
    TList ActiveDataSet(QAction* action);
    void ValidateInput();
    void FormToMailData(TMailData& data) const;
    void MailDataToForm(const TMailData& data);
    // Loads the definition file at `path` into the window, or raises why it cannot.
    void LoadFile(const QString& path);
    void SaveAndOfferSend(const QString& path, TMailData& data);
    // Takes the encoding a save wrote the record in, and its ATTACH= lines, for the next save.
    void AdoptEncoding(const TMailData& saved);
    // Sends the definition saved in `definitionFolder`, where a relative SMTPCAFILE= is found.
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
    // The connection settings of the last loaded file: the window has no fields for them yet,
    // and a save must not lose them.
    TConnectionSettings FLoadedSettings;
};

}  // namespace tvl
