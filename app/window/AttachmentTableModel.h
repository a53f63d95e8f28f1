#pragma once
// The window's attachment list: one row a file, in the order the files are attached. A row read
// from a definition keeps its ATTACH= line, which a save writes back as it was; a row added in
// the window has none until it is saved. Each row shows the file's name and size as last looked
// at, or why it cannot be attached. Row numbers are 0-based.
#include <QAbstractTableModel>
#include <QString>
#include <optional>
#include <vector>

#include "maildef/MailData.h"

namespace tvl {

// A file size for people: "812 B", "1.2 MiB" (one decimal from KiB on).
QString AttachmentSizeText(qint64 bytes);

class TAttachmentTableModel : public QAbstractTableModel {
public:
    enum TColumn { colFileName, colSize, ColumnCount };
    enum class TState { Readable, Missing, Folder, Unreadable };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // A file added in the window, taken as an absolute path; returns the new row's number.
    int Append(const QString& path);
    // The row of `path`, or -1.
    int Find(const QString& path) const;
    // The rows of a definition's ATTACH= lines, in place of every row.
    void Load(const std::vector<TAttachLine>& lines);
    // The lines a save wrote, one a row in order: a later save writes them (in the encoding
    // the save may have changed to).
    void Adopt(const std::vector<TAttachLine>& lines);
    void Remove(int row);
    void Clear() { Load({}); }
    // Looks at every file again.
    void Refresh();

    int Count() const { return static_cast<int>(FRows.size()); }
    const QString& Path(int row) const { return FRows[row].Path; }
    const std::optional<TAttachLine>& Line(int row) const { return FRows[row].Line; }
    TState State(int row) const { return FRows[row].State; }

private:
    struct TRow {
        QString Path;
        std::optional<TAttachLine> Line;
        TState State = TState::Missing;
        qint64 Size = 0;
    };
    static TRow LookedAt(QString path, std::optional<TAttachLine> line);
    QVariant DisplayText(const TRow& row, int column) const;

    std::vector<TRow> FRows;
};

}  // namespace tvl
