/*
 * Gives a list the width of both columns, its frame and a scroll bar, and the height of its
 * header, three rows and its frame.
 */
#include "app/window/GridSize.h"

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

}  // namespace tvl
