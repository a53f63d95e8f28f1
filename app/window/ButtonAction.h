#pragma once
// An action behind a push button: the button shows its caption, triggers it when clicked and
// is enabled with it.
#include <QString>

class QAction;
class QObject;
class QPushButton;

namespace tvl {

// The action named `name`, owned by `owner`, with `caption` on it and on `button`.
QAction* ButtonAction(QObject* owner, const char* name, const QString& caption, QPushButton* button);

}  // namespace tvl
