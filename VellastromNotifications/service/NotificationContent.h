#pragma once

#include "model/JSONValue.h"

#include <QString>

// A notification as the application and its notification service hand it around: what it says,
// the push's user info it carries unchanged, whether it plays the default sound and the thread it
// belongs to (a newer notification of a thread takes the place of the older one).
struct NotificationContent
{
    // Names the request: a later notification with the same identifier replaces it.
    QString identifier;
    QString title;
    QString body;
    JSONValue userInfo;
    bool playsSound = false;
    // Empty for none.
    QString threadIdentifier;

    friend bool operator==(const NotificationContent &, const NotificationContent &) = default;
};
