#pragma once

#include "JSONValue.h"

#include <QDateTime>

// One chat session of a profile as the chat lists show it.
struct VoderiSession
{
    QString id;
    QString title;
    QString preview;
    QDateTime updatedAt;
    qint64 messageCount = 0;
    std::optional<QString> model;
    bool archived = false;
    bool pinned = false;

    // Throws VoderiError invalidResponse unless "id" is a non-empty string.
    static VoderiSession fromJson(const JSONValue &json);

    friend bool operator==(const VoderiSession &, const VoderiSession &) = default;
};
