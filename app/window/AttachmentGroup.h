#pragma once
// The window's group of files to attach: the list, a button that adds the files chosen in a
// dialog, one that removes the selected rows, and the files a file manager drops on the list.
#include <QGroupBox>

class QAction;
class QPushButton;
class QTableView;

namespace tvl {

class TAttachmentTableModel;
class TPrompts;

class TAttachmentGroup : public QGroupBox {
public:
    TAttachmentGroup(TPrompts& prompts, QWidget* parent);

    // Nothing is added or removed, by button or by drop, while `idle` is false (a send runs).
    void SetIdle(bool idle);
    // Appends the files and selects their rows.
    void AddFiles(const QStringList& paths);

    void acnAttachAddExecute();
    void acnAttachDeleteExecute();

    TAttachmentTableModel* memAttach;
    QTableView* grdAttach;
    QPushButton* btnAttachAdd;
    QPushButton* btnAttachDelete;
    QAction* acnAttachAdd;
    QAction* acnAttachDelete;

protected:
    // The list's drops.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Each time the window becomes active, the rows show the files as they are now.
    bool event(QEvent* event) override;

private:
    void UpdateActions();

    TPrompts& FPrompts;
    bool FIdle = true;
};

}  // namespace tvl
