#pragma once

#include "BotAppearance.h"

// The companion's copy of one bot's icon and the revision it has there.
struct RemoteAvatar
{
    qint64 revision = 0;
    BotAppearance appearance;

    // "revision" (integer) and "appearance" (a bot appearance), both required. Throws JsonError.
    static RemoteAvatar fromJson(const JSONValue &json);
    JSONValue toJson() const;

    friend bool operator==(const RemoteAvatar &, const RemoteAvatar &) = default;
};
