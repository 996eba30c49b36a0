/*
 * A value that QML and C++ can copy, compare and hash; two routes are equal when both ids match.
 */
#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QQmlEngine>
#include <QString>

// One chat of one bot on a navigation path.
struct ConversationRoute
{
    Q_GADGET
    QML_VALUE_TYPE(conversationRoute)
    Q_PROPERTY(QString profileID MEMBER profileID)
    Q_PROPERTY(QString sessionID MEMBER sessionID)

public:
    QString profileID;
    QString sessionID;

    friend bool operator==(const ConversationRoute &, const ConversationRoute &) = default;
};

inline size_t qHash(const ConversationRoute &route, size_t seed = 0)
{
    // Hashes the same two fields that the defaulted operator== compares, so equal routes hash
    // alike.
    return qHashMulti(seed, route.profileID, route.sessionID);
}
