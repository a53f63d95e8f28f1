#pragma once
// The window's lists: rows chosen whole, read-only, and at their smallest two columns whole and
// three rows, so that four of them fit side by side in pairs.
#include <QAbstractItemView>
#include <QSize>

class QTableView;

namespace tvl {

inline constexpr int GridFirstColumnWidth = 140;   // a name, a file name at its narrowest
inline constexpr int GridSecondColumnWidth = 200;  // a mail address, a size
inline constexpr int GridRowHeight = 20;

// The two columns, three rows, the header, the frame and room for a vertical scroll bar.
QSize MinimumGridSize(const QTableView& grid);

// Sets a list up for `model`: rows of GridRowHeight without a row header, chosen whole in
// `selection`, not edited in place, left by Tab, no smaller than MinimumGridSize.
void SetUpListGrid(QTableView& grid, QAbstractItemModel* model, QAbstractItemView::SelectionMode selection);

}  // namespace tvl
