/*
 * Implements the attachment list model. Each row holds a path, the optional definition line it
 * came from, and a state and size that LookedAt reads from QFileInfo. Append, Load and Remove wrap
 * their changes in Qt's begin/end calls, so views and listeners see inserted, removed or reset
 * rows. Refresh looks at every file again and reports the whole table as changed. Adopt swaps in
 * lines without emitting anything, since data never shows a line. data shows a file's name and
 * size, or, for a file that can't be attached, the state text in red with a warning icon.
 */
#include "app/window/AttachmentTableModel.h"

#include <QApplication>
#include <QColor>
#include <QFileInfo>
#include <QLocale>
#include <QStyle>
#include <algorithm>

namespace tvl {

namespace {

// Empty for a readable file, whose size cell shows the size instead.
QString StateText(TAttachmentTableModel::TState state) {
    switch (state) {
        case TAttachmentTableModel::TState::Readable: return {};
        case TAttachmentTableModel::TState::Missing: return QStringLiteral("見つかりません");
        case TAttachmentTableModel::TState::Folder: return QStringLiteral("フォルダです");
        case TAttachmentTableModel::TState::Unreadable: return QStringLiteral("読めません");
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

}  // namespace

// Sizes under 1024 show exact; otherwise the value is divided by 1024 per unit. E.g. 1536 gives
// 1.5 KiB, and 5000000 gives 4882.8 KiB, then 4.8 MiB. The 1023.95 bound is where one decimal
// would round up to 1024.0. Past TiB there is no larger unit, so the value stays in TiB.
QString AttachmentSizeText(qint64 bytes) {
    if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
    const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = bytes / 1024.0;
    std::size_t unit = 0;
    // 1048575 bytes show as 1.0 MiB, not 1024.0 KiB.
    while (value >= 1023.95 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    return QString::number(value, 'f', 1) + u' ' + QLatin1String(units[unit]);
}

int TAttachmentTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int TAttachmentTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TAttachmentTableModel::data(const QModelIndex& index, int role) const {
    // Guards against indexes past the last row.
    if (!index.isValid() || index.row() >= Count()) return {};
    const TRow& row = FRows[index.row()];
    const bool readable = row.State == TState::Readable;
    switch (role) {
        case Qt::DisplayRole: return DisplayText(row, index.column());
        case Qt::ToolTipRole: {
            // The exact byte count with English digit grouping, e.g. 1234567 gives "1,234,567
            // バイト"; the tooltip puts it below the absolute path.
            const QString size = readable ? QLocale(QLocale::English).toString(row.Size) + QStringLiteral(" バイト")
                                          : StateText(row.State);
            return QFileInfo(row.Path).absoluteFilePath() + u'\n' + size;
        }
        case Qt::ForegroundRole: return readable ? QVariant() : QVariant(QColor(Qt::red));
        case Qt::DecorationRole:
            // The warning icon appears only in the file name cell of a row that is not readable.
            if (readable || index.column() != colFileName) return {};
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        case Qt::TextAlignmentRole:
            if (index.column() == colSize) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
            return {};
    }
    return {};
}

QVariant TAttachmentTableModel::DisplayText(const TRow& row, int column) const {
    switch (column) {
        case colFileName: return QFileInfo(row.Path).fileName();
        case colSize: return row.State == TState::Readable ? AttachmentSizeText(row.Size) : StateText(row.State);
    }
    return {};
}

QVariant TAttachmentTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case colFileName: return QStringLiteral("ファイル名");
        case colSize: return QStringLiteral("サイズ");
    }
    return {};
}

TAttachmentTableModel::TRow TAttachmentTableModel::LookedAt(QString path, std::optional<TAttachLine> line) {
    // The QFileInfo is built before `path` is moved into the row.
    const QFileInfo file(path);
    TRow row{std::move(path), std::move(line)};
    // The checks run in order: a missing path is Missing even before the folder test, and a folder
    // never reaches the readable test.
    if (!file.exists())
        row.State = TState::Missing;
    else if (file.isDir())
        row.State = TState::Folder;
    else if (!file.isReadable())
        row.State = TState::Unreadable;
    else
        row.State = TState::Readable;
    // Recorded in every state, but only Readable rows show it.
    row.Size = file.size();
    return row;
}

int TAttachmentTableModel::Append(const QString& path) {
    const int row = Count();
    beginInsertRows({}, row, row);
    // Stored as an absolute path, which is what Find compares against; two spellings count as the
    // same file only when their absolute path strings are equal.
    FRows.push_back(LookedAt(QFileInfo(path).absoluteFilePath(), std::nullopt));
    endInsertRows();
    return row;
}

int TAttachmentTableModel::Find(const QString& path) const {
    const QString absolute = QFileInfo(path).absoluteFilePath();  // as Append keeps it
    for (int row = 0; row < Count(); ++row)
        if (FRows[row].Path == absolute) return row;
    return -1;
}

// Replaces every row inside a model reset; each line's path is decoded from UTF-8 and the line is
// kept with its row.
void TAttachmentTableModel::Load(const std::vector<TAttachLine>& lines) {
    beginResetModel();
    FRows.clear();
    for (const TAttachLine& line : lines) FRows.push_back(LookedAt(QString::fromStdString(line.Path), line));
    endResetModel();
}

void TAttachmentTableModel::Adopt(const std::vector<TAttachLine>& lines) {
    // Pairs lines and rows by index up to the shorter of the two; any extra lines or rows are left
    // alone.
    for (std::size_t i = 0; i < std::min(lines.size(), FRows.size()); ++i) FRows[i].Line = lines[i];
}

void TAttachmentTableModel::Remove(int row) {
    // `row` must be an existing row.
    beginRemoveRows({}, row, row);
    FRows.erase(FRows.begin() + row);
    endRemoveRows();
}

void TAttachmentTableModel::Refresh() {
    // Path and line are moved into LookedAt and come back in the new row, which replaces the old
    // one.
    for (TRow& row : FRows) row = LookedAt(std::move(row.Path), std::move(row.Line));
    // Skipped for an empty list, where index(Count() - 1, ...) would be invalid.
    if (!FRows.empty()) emit dataChanged(index(0, 0), index(Count() - 1, ColumnCount - 1));
}

}  // namespace tvl
