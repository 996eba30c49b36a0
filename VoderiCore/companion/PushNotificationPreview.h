#pragma once

#include "model/JSONValue.h"

// The title and body that the server lets the device show for a push.
struct PushNotificationPreview
{
    QString title;
    QString body;

    // Wire record: "title" and "body", both required texts; nothing else is checked. Throws
    // JsonError.
    static PushNotificationPreview fromJson(const JSONValue &json);
    JSONValue toJson() const;

    // Neither text blank, the title at most 96 and the body at most 512 bytes in UTF-8, and no
    // control or format characters other than line breaks.
    bool isValid() const;

    friend bool operator==(const PushNotificationPreview &, const PushNotificationPreview &) = default;
};
