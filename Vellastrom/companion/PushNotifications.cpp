#include "companion/PushNotifications.h"

#include "support/DetachedTask.h"

PushNotifications &PushNotifications::instance()
{
    static PushNotifications notifications;
    return notifications;
}

void PushNotifications::setOpen(OpenHandler handler)
{
    m_open = std::move(handler);
    if (m_open && m_pendingDestination)
        runDetached(m_open(*std::exchange(m_pendingDestination, std::nullopt)));
}

void PushNotifications::setIsOpen(IsOpenHandler handler)
{
    m_isOpen = std::move(handler);
}

void PushNotifications::deliver(PushDestination destination)
{
    if (!m_open) {
        m_pendingDestination = std::move(destination);
        return;
    }
    runDetached(m_open(std::move(destination)));
}
