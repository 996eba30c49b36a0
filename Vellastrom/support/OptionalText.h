#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// Optional texts in QML: null when there is none.
inline QVariant optionalTextVariant(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant::fromValue(nullptr);
}

// Null, undefined and anything that is not text give none.
inline std::optional<QString> optionalTextFrom(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}
