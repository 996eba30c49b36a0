#pragma once

#include "companion/BotAppearance.h"
#include "design/ChickAvatarValue.h"

#include <QQmlEngine>

// A bot appearance as QML holds it ("botAppearance"): what the icon views draw. QML reads its
// parts; only C++ makes one.
struct BotAppearanceValue
{
    Q_GADGET
    QML_VALUE_TYPE(botAppearance)
    // "chick", "symbol" or "photo".
    Q_PROPERTY(QString style READ style)
    Q_PROPERTY(QString symbol READ symbol)
    Q_PROPERTY(QString color READ color)
    Q_PROPERTY(bool hasImage READ hasImage)
    Q_PROPERTY(ChickAvatarValue chick READ chick)

public:
    BotAppearance appearance;

    QString style() const { return rawValue(appearance.style); }
    QString symbol() const { return appearance.symbol; }
    QString color() const { return appearance.color; }
    bool hasImage() const { return appearance.image && !appearance.image->isEmpty(); }
    ChickAvatarValue chick() const { return {appearance.chick}; }

    friend bool operator==(const BotAppearanceValue &, const BotAppearanceValue &) = default;
};
