#pragma once

#include "PushDestination.h"
#include "PushNotificationPreview.h"

#include <optional>

// What an opened push says: where it belongs and, when the server sent one, what to show.
struct DecryptedPushNotification
{
    PushDestination destination;
    std::optional<PushNotificationPreview> preview;

    friend bool operator==(const DecryptedPushNotification &, const DecryptedPushNotification &) = default;
};
