#pragma once
// The smallest size of the window's lists, so that four of them fit side by side in pairs: two
// columns whole and three rows.
#include <QSize>

class QTableView;

namespace tvl {

inline constexpr int GridFirstColumnWidth = 140;   // a name, a file name at its narrowest
inline constexpr int GridSecondColumnWidth = 200;  // a mail address, a size
inline constexpr int GridRowHeight = 20;

// The two columns, three rows, the header, the frame and room for a vertical scroll bar.
QSize MinimumGridSize(const QTableView& grid);

}  // namespace tvl
