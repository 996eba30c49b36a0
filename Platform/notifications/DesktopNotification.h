#pragma once

#include <QString>

#include <optional>

// One notification as the desktop's notification server shows it.
struct DesktopNotification
{
    QString summary;
    // Plain text; escaped for servers that read markup in it.
    QString body;
    // A freedesktop sound name, played when the notification shows; none is silent.
    std::optional<QString> soundName;
    // A freedesktop category such as "im.received"; empty for none.
    QString category;
    // The notification it takes the place of; 0 for a new one.
    quint32 replacesID = 0;
    // Clicking the notification invokes its "default" action.
    bool opensOnClick = true;
};
