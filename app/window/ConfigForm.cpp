/*
 * Main window for editing and sending a mail definition: To, Cc and Bcc address lists, each a
 * group of three buttons over a grid and model, the attachment group, sender, subject, body and
 * server fields, and a row of command buttons. Every command button is fronted by an action made
 * with ButtonAction, and each handler runs inside Guarded, so a std::exception becomes an error
 * box. aclConfigUpdate sets every action's enabled state from FSending and the inputs, and is
 * connected to each change it reads. The three lists share one add, one edit and one delete
 * handler, which find their list through ActiveDataSet from the action that fired.
 */
#include "app/window/ConfigForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <initializer_list>
#include <limits>
#include <tuple>

#include "app/window/AddressTableModel.h"
#include "app/window/AttachmentGroup.h"
#include "app/window/ButtonAction.h"
#include "app/window/EditMailAddress.h"
#include "app/window/FileDrop.h"
#include "app/window/FormText.h"
#include "app/window/ListGrid.h"
#include "app/window/Prompts.h"
#include "app/window/ServerLoginBox.h"
#include "support/Version.h"

namespace tvl {

namespace {

// A caption label, left-aligned and vertically centred.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption) {
    auto* label = Named(new QLabel(caption, parent), name);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// An address list's group, its controls named after `key` (gbxTO, btnTOAdd, btnTOEdit,
// btnTODelete, grdTO): its three buttons in a row above the grid, which takes the room.
std::tuple<QGroupBox*, QPushButton*, QPushButton*, QPushButton*, QTableView*> MakeListGroup(
    QWidget* parent, const QString& title, const QString& key, TAddressTableModel* table) {
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(QStringLiteral("gbx") + key);
    auto* row = new QHBoxLayout;
    // Made in Add, Edit, Delete order, the order in which the tuple returns them.
    QPushButton* buttons[3];
    const QString actions[] = {QStringLiteral("Add"), QStringLiteral("Edit"), QStringLiteral("Delete")};
    for (int i = 0; i < 3; ++i) {
        buttons[i] = new QPushButton(group);
        buttons[i]->setObjectName(QStringLiteral("btn") + key + actions[i]);
        row->addWidget(buttons[i]);
    }
    row->addStretch();
    auto* grid = new QTableView(group);
    grid->setObjectName(QStringLiteral("grd") + key);
    SetUpListGrid(*grid, table, QAbstractItemView::SingleSelection);
    // The record id stays in the model but is never shown.
    grid->hideColumn(TAddressTableModel::colRecId);
    grid->setColumnWidth(TAddressTableModel::colMailName, GridFirstColumnWidth);
    // The last visible column fills whatever width the grid has left.
    grid->horizontalHeader()->setStretchLastSection(true);
    auto* column = new QVBoxLayout(group);
    column->addLayout(row);
    column->addWidget(grid, 1);
    return {group, buttons[0], buttons[1], buttons[2], grid};
}

// Falls back to row 0 when no valid row is current in a non-empty list, and gives -1 for an empty
// one; e.g. 3 rows with no current index give 0.
int CurrentRow(const QTableView& grid, const TAddressTableModel& table) {
    const int row = grid.currentIndex().row();
    return row >= 0 && row < table.Count() ? row : (table.Count() > 0 ? 0 : -1);
}

// Rows out of range are ignored, so after the only row is deleted, min(0, -1) = -1 changes
// nothing.
void MakeCurrent(QTableView& grid, const TAddressTableModel& table, int row) {
    if (row >= 0 && row < table.Count())
        grid.setCurrentIndex(table.index(row, TAddressTableModel::colMailName));
}

}  // namespace

T_ConfigForm::T_ConfigForm(TPrompts& prompts, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      FPrompts(prompts) {
    setFont(ProportionalFormFont());
    // The controls must exist before the actions wire their buttons and before the tab order links
    // them.
    CreateControls();
    CreateActions();
    SetTabOrder();
    // A definition file dropped on the window loads as the load button would load it.
    auto* drop = new TDefinitionDrop(this, [this] { return !FSending; },
                                     [this](const QString& path) { Guarded([this, path] { LoadFile(path); }); });
    drop->Watch(gbxAttach->grdAttach->viewport());
    ShowFileInTitle({});
    // The window opens at the smallest size its layout allows, and may be made larger.
    layout()->activate();
    resize(minimumSize());

    // Settings of the cmpAraSow object whose Execute acnAboutUsExecute calls.
    cmpAraSow.ProductName = QStringLiteral("簡易メール送信ツール - タルヴェル");
    cmpAraSow.ProductVersion = QStringLiteral(TARVELLE_FILE_VERSION);
    cmpAraSow.CompanyName = QStringLiteral("Tarvelle Project");
    cmpAraSow.Copyright = QStringLiteral("Copyright (C) 2026 Tarvelle Project");
    cmpAraSow.UseVersionInfoFromFile = false;
    cmpAraSow.SetVersionFormat(klv::vfDefaultFormat);
    cmpAraSow.Width = 500;

    // Runs after the resize because it uses rect() to centre the window on the available area of
    // its screen.
    if (const QScreen* shown = screen()) move(shown->availableGeometry().center() - rect().center());
    // Sets the starting enabled states: with empty lists and blank fields, edit, delete, save and
    // send start disabled.
    aclConfigUpdate();
}

T_ConfigForm::~T_ConfigForm() = default;

void T_ConfigForm::CreateControls() {
    memTO = new TAddressTableModel(this);
    memCC = new TAddressTableModel(this);
    memBCC = new TAddressTableModel(this);

    // std::tie unpacks each returned tuple straight into the members of one list.
    std::tie(gbxTO, btnTOAdd, btnTOEdit, btnTODelete, grdTO) =
        MakeListGroup(this, QStringLiteral("To アドレスリスト"), QStringLiteral("TO"), memTO);
    std::tie(gbxCC, btnCCAdd, btnCCEdit, btnCCDelete, grdCC) =
        MakeListGroup(this, QStringLiteral("Cc アドレスリスト"), QStringLiteral("CC"), memCC);
    std::tie(gbxBCC, btnBCCAdd, btnBCCEdit, btnBCCDelete, grdBCC) =
        MakeListGroup(this, QStringLiteral("Bcc アドレスリスト"), QStringLiteral("BCC"), memBCC);

    gbxAttach = Named(new TAttachmentGroup(FPrompts, this), "gbxAttach");

    Label2 = MakeLabel(this, "Label2", QStringLiteral("From 名前"));
    Label3 = MakeLabel(this, "Label3", QStringLiteral("From メールアドレス"));
    edtFromName = Named(new QLineEdit(this), "edtFromName");
    edtFromAddress = Named(new QLineEdit(this), "edtFromAddress");
    // Input methods are off in the address field, and in the server field below, which take ASCII
    // text.
    edtFromAddress->setAttribute(Qt::WA_InputMethodEnabled, false);
    Label1 = MakeLabel(this, "Label1", QStringLiteral("件名"));
    edtSubject = Named(new QLineEdit(this), "edtSubject");
    Label4 = MakeLabel(this, "Label4", QStringLiteral("本文"));
    memBodyText = Named(new QPlainTextEdit(this), "memBodyText");
    memBodyText->setFont(FixedFormFont());
    memBodyText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memBodyText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memBodyText->setTabChangesFocus(true);
    // At least 8 lines of the body's fixed font plus the frame top and bottom; e.g. a 16-pixel
    // line spacing and a 1-pixel frame give 130 pixels.
    memBodyText->setMinimumHeight(8 * QFontMetrics(memBodyText->font()).lineSpacing() +
                                  2 * memBodyText->frameWidth());
    Label5 = MakeLabel(this, "Label5", QStringLiteral("SMTP サーバ"));
    edtSMTPServer = Named(new QLineEdit(this), "edtSMTPServer");
    edtSMTPServer->setAttribute(Qt::WA_InputMethodEnabled, false);
    Label6 = MakeLabel(this, "Label6", QStringLiteral("SMTP ポート番号"));
    edtSMTPPort = Named(new QSpinBox(this), "edtSMTPPort");
    // The full range of TCP ports, 0 excluded; 25 is the starting value.
    edtSMTPPort->setRange(1, 65535);
    edtSMTPPort->setValue(25);
    edtSMTPPort->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edtSMTPPort->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // A port number is written as the digits a server address takes: ASCII, never grouped,
    // whatever the user's locale.
    edtSMTPPort->setLocale(QLocale::c());
    pnlServerLogin = new TServerLoginBox(this);

    btnLoadFromFile = Named(new QPushButton(this), "btnLoadFromFile");
    btnSaveToFile = Named(new QPushButton(this), "btnSaveToFile");
    btnSend = Named(new QPushButton(this), "btnSend");
    btnSend->setToolTip(QStringLiteral("入力内容をファイルに保存せずに送信します"));
    btnAboutUs = Named(new QPushButton(this), "btnAboutUs");
    // Copies the button's palette so that only the button text colour changes.
    QPalette blue = btnAboutUs->palette();
    blue.setColor(QPalette::ButtonText, Qt::blue);
    btnAboutUs->setPalette(blue);
    btnClear = Named(new QPushButton(this), "btnClear");
    btnExit = Named(new QPushButton(this), "btnExit");
    // QLineEdit cuts a text at 32767 characters by default; a loaded text stays whole.
    for (QLineEdit* editor : {edtFromName, edtFromAddress, edtSubject, edtSMTPServer})
        editor->setMaxLength(std::numeric_limits<int>::max());
    prgSend = Named(new QProgressBar(this), "prgSend");
    prgSend->setTextVisible(false);
    // The progress bar and the cancel button start hidden.
    prgSend->hide();
    btnCancelSend = Named(new QPushButton(QStringLiteral("送信を中止する(&Q)"), this), "btnCancelSend");
    btnCancelSend->hide();
    // Runs last, as it places every widget made above.
    LayOutControls();
}

// The lists and the body take what room the window gains; the other rows keep their height.
void T_ConfigForm::LayOutControls() {
    auto* from = new QGridLayout;
    from->addWidget(Label2, 0, 0);
    from->addWidget(Label3, 0, 1);
    from->addWidget(edtFromName, 1, 0);
    from->addWidget(edtFromAddress, 1, 1);
    // Extra width splits 185:313 between name and address, about 37% and 63%.
    from->setColumnStretch(0, 185);
    from->setColumnStretch(1, 313);

    auto* texts = new QGridLayout;
    texts->addWidget(Label1, 0, 0);
    texts->addWidget(edtSubject, 0, 1);
    texts->addWidget(Label4, 1, 0);
    texts->addWidget(memBodyText, 1, 1);
    // In this grid, only the body row grows in height.
    texts->setRowStretch(1, 1);

    auto* server = new QHBoxLayout;
    server->addWidget(Label5);
    server->addWidget(edtSMTPServer, 1);
    server->addSpacing(8);
    server->addWidget(Label6);
    server->addWidget(edtSMTPPort);

    // The progress bar and its cancel button stand where the About button's column begins,
    // above it.
    auto* progress = new QHBoxLayout;
    progress->addWidget(prgSend, 1);
    progress->addWidget(btnCancelSend);
    auto* buttons = new QGridLayout;
    buttons->addLayout(progress, 0, 0);
    buttons->addWidget(btnClear, 0, 1);
    // Spans columns 2 and 3, above the send and close buttons.
    buttons->addWidget(btnLoadFromFile, 0, 2, 1, 2);
    buttons->addWidget(btnAboutUs, 1, 0);
    buttons->addWidget(btnSaveToFile, 1, 1);
    buttons->addWidget(btnSend, 1, 2);
    buttons->addWidget(btnExit, 1, 3);
    // Column 1 gets twice the extra width of columns 2 and 3; column 0 gets none beyond what the
    // progress row and the About button need.
    buttons->setColumnStretch(1, 2);
    buttons->setColumnStretch(2, 1);
    buttons->setColumnStretch(3, 1);

    // The four lists in pairs, the recipients first, the window no taller than a laptop's screen.
    auto* lists = new QGridLayout;
    lists->addWidget(gbxTO, 0, 0);
    lists->addWidget(gbxCC, 0, 1);
    lists->addWidget(gbxBCC, 1, 0);
    lists->addWidget(gbxAttach, 1, 1);

    auto* window = new QVBoxLayout(this);
    // With stretches 2 and 1, the lists take two thirds of any height the window gains and the
    // subject and body one third.
    window->addLayout(lists, 2);
    window->addLayout(from);
    window->addLayout(texts, 1);
    window->addLayout(server);
    window->addWidget(pnlServerLogin);
    window->addLayout(buttons);
}

void T_ConfigForm::Guarded(const std::function<void()>& handler) {
    // An exception through Qt's event loop would end the program.
    try {
        handler();
    } catch (const std::exception& e) {
        // Only std::exception is caught, and its message is decoded as UTF-8 for the box.
        FPrompts.Show(this, ApplicationErrorBox(QString::fromUtf8(e.what())));
    }
}

void T_ConfigForm::CreateActions() {
    // Each list's buttons have letters of their own: Alt and a letter reaches one button only.
    acnTOAdd = ButtonAction(this, "acnTOAdd", QStringLiteral("追加する(&A)"), btnTOAdd);
    acnTOEdit = ButtonAction(this, "acnTOEdit", QStringLiteral("編集する(&E)"), btnTOEdit);
    acnTODelete = ButtonAction(this, "acnTODelete", QStringLiteral("削除する(&D)"), btnTODelete);
    acnCCAdd = ButtonAction(this, "acnCCAdd", QStringLiteral("追加する(&I)"), btnCCAdd);
    acnCCEdit = ButtonAction(this, "acnCCEdit", QStringLiteral("編集する(&M)"), btnCCEdit);
    acnCCDelete = ButtonAction(this, "acnCCDelete", QStringLiteral("削除する(&R)"), btnCCDelete);
    acnBCCAdd = ButtonAction(this, "acnBCCAdd", QStringLiteral("追加する(&B)"), btnBCCAdd);
    acnBCCEdit = ButtonAction(this, "acnBCCEdit", QStringLiteral("編集する(&U)"), btnBCCEdit);
    acnBCCDelete = ButtonAction(this, "acnBCCDelete", QStringLiteral("削除する(&K)"), btnBCCDelete);
    acnSaveToFile = ButtonAction(this, "acnSaveToFile", QStringLiteral("入力内容をファイルに保存する(&S)"), btnSaveToFile);
    acnSend = ButtonAction(this, "acnSend", QStringLiteral("送信する(&N)"), btnSend);
    acnLoadFromFile = ButtonAction(this, "acnLoadFromFile", QStringLiteral("既存ファイルを読み込む(&L)"), btnLoadFromFile);
    acnClear = ButtonAction(this, "acnClear", QStringLiteral("入力内容をクリアする(&C)"), btnClear);
    acnAboutUs = ButtonAction(this, "acnAboutUs", QStringLiteral("About .."), btnAboutUs);
    acnExit = ButtonAction(this, "acnExit", QStringLiteral("閉じる(&X)"), btnExit);

    // Each action passes itself, so the shared handler can find its list through ActiveDataSet.
    for (QAction* a : {acnTOAdd, acnCCAdd, acnBCCAdd})
        connect(a, &QAction::triggered, this, [this, a] { Guarded([this, a] { acnAddExecute(a); }); });
    for (QAction* a : {acnTOEdit, acnCCEdit, acnBCCEdit})
        connect(a, &QAction::triggered, this, [this, a] { Guarded([this, a] { acnEditExecute(a); }); });
    for (QAction* a : {acnTODelete, acnCCDelete, acnBCCDelete})
        connect(a, &QAction::triggered, this, [this, a] { Guarded([this, a] { acnDeleteExecute(a); }); });
    const std::pair<QAction*, void (T_ConfigForm::*)()> handlers[] = {
        {acnSaveToFile, &T_ConfigForm::acnSaveToFileExecute},
        {acnSend, &T_ConfigForm::acnSendExecute},
        {acnLoadFromFile, &T_ConfigForm::acnLoadFromFileExecute},
        {acnClear, &T_ConfigForm::acnClearExecute},
        {acnAboutUs, &T_ConfigForm::acnAboutUsExecute},
        {acnExit, &T_ConfigForm::acnExitExecute},
    };
    for (const auto& entry : handlers) {
        const auto handler = entry.second;  // a copy: a lambda cannot capture a binding in C++20
        connect(entry.first, &QAction::triggered, this,
                [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    }

    // Escape closes the window, and during a send cancels it while it may still be cancelled.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // click() does nothing on a disabled button, so Escape obeys the same enabled state as the
    // mouse.
    connect(escape, &QShortcut::activated, this, [this] { (FSending ? btnCancelSend : btnExit)->click(); });

    // The enabled state follows every input it depends on.
    for (TAddressTableModel* table : {memTO, memCC, memBCC}) {
        connect(table, &QAbstractItemModel::rowsInserted, this, &T_ConfigForm::aclConfigUpdate);
        connect(table, &QAbstractItemModel::rowsRemoved, this, &T_ConfigForm::aclConfigUpdate);
        connect(table, &QAbstractItemModel::modelReset, this, &T_ConfigForm::aclConfigUpdate);
    }
    // The From name is not connected, because aclConfigUpdate never reads it.
    for (QLineEdit* editor : {edtFromAddress, edtSubject, edtSMTPServer})
        connect(editor, &QLineEdit::textChanged, this, &T_ConfigForm::aclConfigUpdate);
    connect(memBodyText, &QPlainTextEdit::textChanged, this, &T_ConfigForm::aclConfigUpdate);
}

void T_ConfigForm::SetTabOrder() {
    // Each list's grid comes before its buttons; the server login box adds its own widgets after
    // the port.
    QList<QWidget*> order = {grdTO, btnTOAdd, btnTOEdit, btnTODelete,
                             grdCC, btnCCDelete, btnCCEdit, btnCCAdd,
                             grdBCC, btnBCCAdd, btnBCCEdit, btnBCCDelete,
                             gbxAttach->grdAttach, gbxAttach->btnAttachAdd, gbxAttach->btnAttachDelete,
                             edtFromName, edtFromAddress, edtSubject, memBodyText, edtSMTPServer,
                             edtSMTPPort};
    order += pnlServerLogin->TabOrder();
    order += {btnLoadFromFile, btnSaveToFile, btnSend, btnAboutUs, btnClear, btnExit,
              btnCancelSend};
    // Links each widget to the next, pair by pair, along the list.
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void T_ConfigForm::aclConfigUpdate() {
    const bool idle = !FSending;
    const bool hasTo = memTO->Count() > 0;
    const bool hasCc = memCC->Count() > 0;
    const bool hasBcc = memBCC->Count() > 0;
    acnTOEdit->setEnabled(idle && hasTo);
    acnTODelete->setEnabled(idle && hasTo);
    acnCCEdit->setEnabled(idle && hasCc);
    acnCCDelete->setEnabled(idle && hasCc);
    acnBCCEdit->setEnabled(idle && hasBcc);
    acnBCCDelete->setEnabled(idle && hasBcc);
    // A complete definition needs at least one To address and non-blank From address, subject,
    // body and server; Cc, Bcc, the From name and attachments may be empty.
    const bool complete = hasTo && !IsBlankText(edtFromAddress->text()) &&
                          !IsBlankText(edtSubject->text()) &&
                          !IsBlankText(memBodyText->toPlainText()) && !IsBlankText(edtSMTPServer->text());
    acnSaveToFile->setEnabled(idle && complete);
    acnSend->setEnabled(idle && complete);
    // These need only that no send is running.
    for (QAction* a : {acnTOAdd, acnCCAdd, acnBCCAdd, acnLoadFromFile, acnClear, acnAboutUs, acnExit})
        a->setEnabled(idle);
    // The attachment group sets its own add and delete actions from the same flag.
    gbxAttach->SetIdle(idle);
}

T_ConfigForm::TList T_ConfigForm::ActiveDataSet(QAction* action) {
    if (action == acnCCAdd || action == acnCCEdit || action == acnCCDelete) return {*memCC, *grdCC};
    if (action == acnBCCAdd || action == acnBCCEdit || action == acnBCCDelete) return {*memBCC, *grdBCC};
    // Every other action, the To list's three included, selects the To list.
    return {*memTO, *grdTO};
}

void T_ConfigForm::acnAddExecute(QAction* action) {
    TList list = ActiveDataSet(action);
    // The dialog opens with empty name and address and gets the form's current encoding.
    T_EditMailAddress dialog(this, FPrompts, QStringLiteral("追加するメールアドレスを入力してください"), {}, {},
                             FEncoding);
    if (dialog.exec() != QDialog::Accepted) return;
    // Append returns the new row's number, which becomes current.
    MakeCurrent(list.Grid, list.Table, list.Table.Append(dialog.MailName(), dialog.MailAddress()));
}

void T_ConfigForm::acnEditExecute(QAction* action) {
    TList list = ActiveDataSet(action);
    // With no current row, CurrentRow gives row 0, so the first address is edited.
    const int row = CurrentRow(list.Grid, list.Table);
    if (row < 0) return;
    T_EditMailAddress dialog(this, FPrompts, QStringLiteral("名前 / メールアドレスを編集してください"),
                             list.Table.MailName(row), list.Table.MailAddress(row), FEncoding);
    if (dialog.exec() != QDialog::Accepted) return;
    list.Table.SetRow(row, dialog.MailName(), dialog.MailAddress());
    MakeCurrent(list.Grid, list.Table, row);
}

void T_ConfigForm::acnDeleteExecute(QAction* action) {
    TList list = ActiveDataSet(action);
    const int row = CurrentRow(list.Grid, list.Table);
    if (row < 0) return;
    if (!FPrompts.Show(this, ConfirmationBox(QStringLiteral("選択している行を削除します。\r\nよろしいですか？"))))
        return;
    list.Table.Remove(row);
    // As a dataset does: the next row becomes current, or the new last one.
    MakeCurrent(list.Grid, list.Table, std::min(row, list.Table.Count() - 1));
}

void T_ConfigForm::acnAboutUsExecute() { cmpAraSow.Execute(this); }

void T_ConfigForm::acnExitExecute() { close(); }

void T_ConfigForm::closeEvent(QCloseEvent* event) {
    // During a send the close is refused without asking, whether it came from the close button,
    // the title bar or Escape.
    if (FSending) {
        event->ignore();
        return;
    }
    // Closing otherwise goes ahead only after the user confirms.
    const bool yes = FPrompts.Show(this, ConfirmationBox(QStringLiteral("終了します。\r\nよろしいですか？")));
    yes ? event->accept() : event->ignore();
}

}  // namespace tvl
