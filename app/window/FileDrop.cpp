/*
 * Turns a drag of local files onto the window into one load of a definition file. DroppedFiles
 * reads the paths off the drag and AcceptAsCopy answers the drag or drop. TDefinitionDrop joins
 * the two as an event filter, which Watch puts on the window and its drop-taking controls, and it
 * hands the single path to the load callback after the drop has returned.
 */
#include "app/window/FileDrop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace tvl {

QStringList DroppedFiles(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return {};
    QStringList files;
    for (const QUrl& url : mime->urls()) {
        // One URL that is not a local file empties the whole result, so a mixed drag counts as
        // carrying no files and passes on to the control.
        if (!url.isLocalFile()) return {};
        files << url.toLocalFile();
    }
    return files;
}

bool AcceptAsCopy(QDropEvent* event, bool wanted) {
    if (!wanted || !(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

TDefinitionDrop::TDefinitionDrop(QWidget* window, std::function<bool()> canLoad,
                                 std::function<void(const QString&)> load)
    : QObject(window), FWindow(window), FCanLoad(std::move(canLoad)), FLoad(std::move(load)) {}

void TDefinitionDrop::Watch(const QWidget* except) {
    FWindow->setAcceptDrops(true);
    FWindow->installEventFilter(this);
    for (QWidget* control : FWindow->findChildren<QWidget*>())
        if (control != except && control->acceptDrops()) control->installEventFilter(this);
}

bool TDefinitionDrop::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    auto* drop = static_cast<QDropEvent*>(event);
    const QStringList files = DroppedFiles(drop->mimeData());
    // Anything but files goes on to the control, as a text dragged into an editor does.
    if (files.isEmpty()) return QObject::eventFilter(watched, event);
    if (AcceptAsCopy(drop, files.size() == 1 && FCanLoad()) && type == QEvent::Drop)
        QTimer::singleShot(0, FWindow, [load = FLoad, file = files.front()] { load(file); });
    // Every file drag is consumed here, refused or not, so the control under the cursor never
    // takes it as text.
    return true;
}

}  // namespace tvl
