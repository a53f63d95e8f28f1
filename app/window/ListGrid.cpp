/*
 * Sets up the window's read-only row lists and gives each the smallest size that the shared column
 * and row constants allow.
 */
#include "app/window/ListGrid.h"

#include <QHeaderView>
#include <QStyle>
#include <QTableView>

namespace tvl {

QSize MinimumGridSize(const QTableView& grid) {
    const int frame = 2 * grid.frameWidth();
    return {GridFirstColumnWidth + GridSecondColumnWidth + frame +
                grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent),
            grid.horizontalHeader()->sizeHint().height() + 3 * GridRowHeight + frame};
}

void SetUpListGrid(QTableView& grid, QAbstractItemModel* model, QAbstractItemView::SelectionMode selection) {
    grid.setModel(model);
    grid.verticalHeader()->hide();
    // The hidden vertical header still sets the row height, so every row is GridRowHeight pixels,
    // as MinimumGridSize assumes.
    grid.verticalHeader()->setDefaultSectionSize(GridRowHeight);
    grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    grid.setSelectionMode(selection);
    grid.setTabKeyNavigation(false);  // Tab leaves the grid, as the window's tab order wants
    // This goes last because the size reads the frame, the style's scroll bar width and the
    // header's size hint from the grid as set up above.
    grid.setMinimumSize(MinimumGridSize(grid));
}

}  // namespace tvl
