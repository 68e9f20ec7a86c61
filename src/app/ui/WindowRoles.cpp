/*
 * Acts on windows through the role tags set by platform::setWindowRole: putAwayForMainMenu closes
 * the visible ClosedOnReturn windows but only hides the Communications ones, and isProgramWindow
 * counts any window that carries a role.
 */
#include "app/ui/WindowRoles.h"

#include "platform/ui/WidgetKit.h"
#include "session/WindowRole.h"

#include <QWidget>

namespace app {

using session::WindowRole;

void putAwayForMainMenu() {
    for (QWidget* w : platform::windowsWithRole(WindowRole::ClosedOnReturn))
        if (w->isVisible()) w->close();
    for (QWidget* w : platform::windowsWithRole(WindowRole::Communications))
        w->hide();
}

bool isProgramWindow(const QWidget* window) {
    return platform::windowRole(window).has_value();
}

} // namespace app
