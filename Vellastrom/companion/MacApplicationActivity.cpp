/*
 * Holds one active flag for the whole process and signals only when its value changes.
 */
#include "companion/MacApplicationActivity.h"

MacApplicationActivity &MacApplicationActivity::shared()
{
    static MacApplicationActivity activity;
    return activity;
}

void MacApplicationActivity::setActive(bool active)
{
    if (active == m_isActive)
        return;
    m_isActive = active;
    Q_EMIT isActiveChanged();
}
