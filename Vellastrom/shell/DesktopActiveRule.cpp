/*
 * Combines window visibility with application activity into one value. Both sources end in
 * deliver(), which calls the handler only when the combined value differs from the last one.
 */
#include "shell/DesktopActiveRule.h"

#include "companion/ApplicationActivity.h"

#include <QWindow>

namespace {

bool isSceneActive(QWindow::Visibility visibility)
{
    return visibility != QWindow::Hidden && visibility != QWindow::Minimized;
}

} // namespace

DesktopActiveRule::DesktopActiveRule(ActivityAccess activity, Handler handler, QObject *parent)
    : QObject(parent)
    , m_activityAccess(std::move(activity))
    , m_handler(std::move(handler))
{ }

void DesktopActiveRule::watch(QWindow *window)
{
    // The signal reports only later changes, so the current visibility is read separately below.
    connect(window, &QWindow::visibilityChanged, this,
        [this](QWindow::Visibility visibility) { setScenePhaseActive(isSceneActive(visibility)); });
    m_scenePhaseActive = isSceneActive(window->visibility());
    deliver();
}

void DesktopActiveRule::setScenePhaseActive(bool active)
{
    m_scenePhaseActive = active;
    deliver();
}

void DesktopActiveRule::deliver()
{
    if (m_scenePhaseActive && !m_activity) {
        m_activity = &m_activityAccess();
        connect(m_activity, &ApplicationActivity::isActiveChanged, this, &DesktopActiveRule::deliver);
    }
    // The scene test comes first because m_activity is null until the scene has been active once.
    const bool value = m_scenePhaseActive && m_activity->isActive();
    // An empty m_delivered equals neither value, so a first false is delivered too.
    if (m_delivered == value)
        return;
    m_delivered = value;
    m_handler(value);
}
