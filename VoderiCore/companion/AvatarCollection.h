#pragma once

#include "RemoteAvatar.h"

#include <QMap>

// The companion's avatar list: every bot icon it stores, by profile id.
struct AvatarCollection
{
    qint64 protocol = 0;
    QMap<QString, RemoteAvatar> avatars;

    // "protocol" (integer) and "avatars" (object of avatars), both required. Throws JsonError.
    static AvatarCollection fromJson(const JSONValue &json);
    JSONValue toJson() const;

    friend bool operator==(const AvatarCollection &, const AvatarCollection &) = default;
};
