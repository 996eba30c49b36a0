/*
 * Holds one process-wide activity flag and signals only real changes, so repeated reports stay
 * silent.
 */
#include "companion/ApplicationActivity.h"

ApplicationActivity &ApplicationActivity::shared()
{
    static ApplicationActivity activity;
    return activity;
}

void ApplicationActivity::setActive(bool active)
{
    if (active == m_isActive)
        return;
    m_isActive = active;
    Q_EMIT isActiveChanged();
}
