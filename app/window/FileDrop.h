#pragma once
// Files dragged in from a file manager: a text/uri-list of local file URLs.
#include <QObject>
#include <QStringList>
#include <functional>

class QDropEvent;
class QMimeData;
class QWidget;

namespace tvl {

// The local files a drag carries, in its order; none when it carries no URL or any URL that
// is not a local file.
QStringList DroppedFiles(const QMimeData* mime);

// Accepts a drag or a drop as a copy when `wanted` and the source lets the files be copied
// (never as a move, which would take them from where they were); ignores it otherwise.
bool AcceptAsCopy(QDropEvent* event, bool wanted);

// Loads the one definition file dropped on a window anywhere but on the controls that take
// files themselves; several files are refused, and so is any while `canLoad` says no. The load
// runs once the drop is over, so that the file manager does not wait on a box it may show.
class TDefinitionDrop : public QObject {
public:
    TDefinitionDrop(QWidget* window, std::function<bool()> canLoad, std::function<void(const QString&)> load);
    // Takes the drops of files on the window and on every control in it that would take them
    // as text, but `except`.
    void Watch(const QWidget* except);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* FWindow;
    std::function<bool()> FCanLoad;
    std::function<void(const QString&)> FLoad;
};

}  // namespace tvl
