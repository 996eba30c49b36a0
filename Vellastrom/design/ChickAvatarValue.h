#pragma once

#include "companion/ChickAvatar.h"

#include <QQmlEngine>

// A chick avatar as QML holds it ("chickAvatar"): handed from an appearance to the views that
// draw it, and read by the chick designer: colours as 0xRRGGBB numbers, choices as their raw
// values. Only C++ makes one. The default value is the classic chick.
struct ChickAvatarValue
{
    Q_GADGET
    QML_VALUE_TYPE(chickAvatar)
    Q_PROPERTY(int body READ body)
    Q_PROPERTY(int shell READ shell)
    Q_PROPERTY(int eyes READ eyes)
    Q_PROPERTY(int beak READ beak)
    Q_PROPERTY(int accent READ accent)
    Q_PROPERTY(int background READ background)
    Q_PROPERTY(QString expression READ expression)
    Q_PROPERTY(QString beakStyle READ beakStyle)
    Q_PROPERTY(QString shellStyle READ shellStyle)
    Q_PROPERTY(QString accessory READ accessory)
    Q_PROPERTY(QString backdrop READ backdrop)
    Q_PROPERTY(bool cheeks READ cheeks)

public:
    ChickAvatar avatar;

    int body() const { return int(avatar.body.rgb); }
    int shell() const { return int(avatar.shell.rgb); }
    int eyes() const { return int(avatar.eyes.rgb); }
    int beak() const { return int(avatar.beak.rgb); }
    int accent() const { return int(avatar.accent.rgb); }
    int background() const { return int(avatar.background.rgb); }
    QString expression() const { return rawValue(avatar.expression); }
    QString beakStyle() const { return rawValue(avatar.beakStyle); }
    QString shellStyle() const { return rawValue(avatar.shellStyle); }
    QString accessory() const { return rawValue(avatar.accessory); }
    QString backdrop() const { return rawValue(avatar.backdrop); }
    bool cheeks() const { return avatar.cheeks; }

    friend bool operator==(const ChickAvatarValue &, const ChickAvatarValue &) = default;
};
