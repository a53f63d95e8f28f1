/*
 * Builds the attachments group box: an add and a delete button, each fronted by an action, above
 * an extended-selection grid over a TAttachmentTableModel. Files come in either from the prompts'
 * file dialog or from a drop on the grid's viewport, which this object's event filter intercepts;
 * both routes end in AddFiles, which skips paths already listed. Deleting asks for confirmation
 * first and then removes rows from the bottom up. Which actions are enabled is recomputed whenever
 * the model gains, loses or resets rows and whenever SetIdle changes the idle flag. Each time the
 * window activates, the model looks at its files again.
 */
#include "app/window/AttachmentGroup.h"

#include <QAction>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "app/window/AttachmentTableModel.h"
#include "app/window/ButtonAction.h"
#include "app/window/FileDrop.h"
#include "app/window/ListGrid.h"
#include "app/window/Prompts.h"

namespace tvl {

namespace {

// Pixel width of the size column, which stays fixed while the file name column takes the rest.
constexpr int kSizeColumnWidth = 110;

QTableView* MakeGrid(QGroupBox* group, TAttachmentTableModel* table) {
    auto* grid = new QTableView(group);
    grid->setObjectName(QStringLiteral("grdAttach"));
    SetUpListGrid(*grid, table, QAbstractItemView::ExtendedSelection);
    grid->horizontalHeader()->setSectionResizeMode(TAttachmentTableModel::colFileName, QHeaderView::Stretch);
    grid->horizontalHeader()->setSectionResizeMode(TAttachmentTableModel::colSize, QHeaderView::Fixed);
    grid->setColumnWidth(TAttachmentTableModel::colSize, kSizeColumnWidth);
    grid->setWordWrap(false);
    // An item view receives drag and drop events on its viewport, not on itself, so it is the
    // viewport that must accept drops for the filter installed in the constructor to see them.
    grid->viewport()->setAcceptDrops(true);
    return grid;
}

}  // namespace

TAttachmentGroup::TAttachmentGroup(TPrompts& prompts, QWidget* parent)
    : QGroupBox(QStringLiteral("添付ファイル"), parent), FPrompts(prompts) {
    // The model must exist before MakeGrid, which attaches the grid to it.
    memAttach = new TAttachmentTableModel(this);
    btnAttachAdd = new QPushButton(this);
    btnAttachAdd->setObjectName(QStringLiteral("btnAttachAdd"));
    btnAttachDelete = new QPushButton(this);
    btnAttachDelete->setObjectName(QStringLiteral("btnAttachDelete"));
    grdAttach = MakeGrid(this, memAttach);
    // The filter sits on the viewport because that is the widget the drag events are sent to.
    grdAttach->viewport()->installEventFilter(this);
    acnAttachAdd = ButtonAction(this, "acnAttachAdd", QStringLiteral("追加する(&F)"), btnAttachAdd);
    acnAttachDelete = ButtonAction(this, "acnAttachDelete", QStringLiteral("削除する(&V)"), btnAttachDelete);
    connect(acnAttachAdd, &QAction::triggered, this, &TAttachmentGroup::acnAttachAddExecute);
    connect(acnAttachDelete, &QAction::triggered, this, &TAttachmentGroup::acnAttachDeleteExecute);

    auto* row = new QHBoxLayout;
    row->addWidget(btnAttachAdd);
    row->addWidget(btnAttachDelete);
    row->addStretch();
    auto* column = new QVBoxLayout(this);
    column->addLayout(row);
    column->addWidget(grdAttach, 1);

    // Any change in the number of rows can switch the delete action on or off.
    connect(memAttach, &QAbstractItemModel::rowsInserted, this, &TAttachmentGroup::UpdateActions);
    connect(memAttach, &QAbstractItemModel::rowsRemoved, this, &TAttachmentGroup::UpdateActions);
    connect(memAttach, &QAbstractItemModel::modelReset, this, &TAttachmentGroup::UpdateActions);
    // Sets the starting state: FIdle starts true and the list is empty, so add is enabled and
    // delete is not.
    UpdateActions();
}

void TAttachmentGroup::SetIdle(bool idle) {
    FIdle = idle;
    UpdateActions();
}

void TAttachmentGroup::UpdateActions() {
    acnAttachAdd->setEnabled(FIdle);
    acnAttachDelete->setEnabled(FIdle && memAttach->Count() > 0);
}

// A file already in the list is not added again (it would go twice): the rows added, or the
// row of the file chosen again, become current and selected.
void TAttachmentGroup::AddFiles(const QStringList& paths) {
    if (paths.isEmpty()) return;
    // New rows go to the end, so the first one appended gets this number.
    const int first = memAttach->Count();
    // First already-listed row met among `paths`, or -1 while none has been met.
    int again = -1;
    for (const QString& path : paths) {
        const int row = memAttach->Find(path);
        if (row < 0)
            memAttach->Append(path);
        else if (again < 0)
            again = row;
    }
    // Nothing was appended, so every path was already listed and `again` is at least 0 here; e.g.
    // paths [a, b] with a at row 3 and b at row 0 select row 3.
    if (memAttach->Count() == first) {
        grdAttach->selectRow(again);
        return;
    }
    // E.g. 2 rows before and 3 appended: first 2, last 4, so rows 2 to 4 are selected across every
    // column and row 2 becomes current.
    const int last = memAttach->Count() - 1;
    grdAttach->setCurrentIndex(memAttach->index(first, TAttachmentTableModel::colFileName));
    grdAttach->selectionModel()->select(
        QItemSelection(memAttach->index(first, 0), memAttach->index(last, TAttachmentTableModel::ColumnCount - 1)),
        QItemSelectionModel::ClearAndSelect);
}

// An empty list from the dialog changes nothing, because AddFiles returns at once.
void TAttachmentGroup::acnAttachAddExecute() { AddFiles(FPrompts.AskAttachFileNames(window())); }

// The selected rows go, or the current one when none is selected; the row after them becomes
// current, or the new last one.
void TAttachmentGroup::acnAttachDeleteExecute() {
    std::vector<int> rows;
    for (const QModelIndex& index : grdAttach->selectionModel()->selectedRows()) rows.push_back(index.row());
    // Falls back to the current row only when nothing is selected.
    if (rows.empty() && grdAttach->currentIndex().isValid()) rows.push_back(grdAttach->currentIndex().row());
    if (rows.empty()) return;
    if (!FPrompts.Show(window(), ConfirmationBox(QStringLiteral("選択している行を削除します。\r\nよろしいですか？"))))
        return;
    // Removing in descending order keeps the numbers of rows not yet removed valid. E.g. rows {1,
    // 4, 2} out of 5 go as 4, 2, 1; rows.back() is then 1 and 2 rows remain, so row min(1, 1) = 1
    // becomes current. If every row went, next is -1 and nothing becomes current.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (int row : rows) memAttach->Remove(row);
    const int next = std::min(rows.back(), memAttach->Count() - 1);
    if (next >= 0) grdAttach->setCurrentIndex(memAttach->index(next, TAttachmentTableModel::colFileName));
}

bool TAttachmentGroup::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Only drag enter, drag move and drop on the viewport are handled here; everything else takes
    // the base class's path.
    if (watched != grdAttach->viewport() ||
        (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop))
        return QGroupBox::eventFilter(watched, event);
    auto* drop = static_cast<QDropEvent*>(event);
    const QStringList files = DroppedFiles(drop->mimeData());
    // Files are added only on the drop itself, and only when AcceptAsCopy returns true for the
    // condition "idle and at least one file".
    if (AcceptAsCopy(drop, FIdle && !files.isEmpty()) && type == QEvent::Drop) AddFiles(files);
    // Returning true keeps the view's own drag handling from running on these events.
    return true;
}

bool TAttachmentGroup::event(QEvent* event) {
    // A file moved, deleted or changed outside the program shows its new state once the user comes
    // back to the window.
    if (event->type() == QEvent::WindowActivate) memAttach->Refresh();
    return QGroupBox::event(event);
}

}  // namespace tvl
