/*
 * Creates a QAction owned by `owner` and ties a push button to it with two signal connections:
 * clicked to trigger, enabledChanged to setEnabled.
 */
#include "app/window/ButtonAction.h"

#include <QAction>
#include <QPushButton>

namespace tvl {

QAction* ButtonAction(QObject* owner, const char* name, const QString& caption, QPushButton* button) {
    auto* action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    // Only changes are passed on; the button and the action both start enabled, so they agree
    // until the first setEnabled.
    QObject::connect(action, &QAction::enabledChanged, button, &QPushButton::setEnabled);
    return action;
}

}  // namespace tvl
