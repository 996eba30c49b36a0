#pragma once

#include "companion/ChickAvatar.h"

#include <QQmlEngine>

// A chick avatar as QML holds it ("chickAvatar"): handed from an appearance to the views that
// draw it. The default value is the classic chick.
struct ChickAvatarValue
{
    Q_GADGET
    QML_VALUE_TYPE(chickAvatar)

public:
    ChickAvatar avatar;

    friend bool operator==(const ChickAvatarValue &, const ChickAvatarValue &) = default;
};
