#pragma once

#include "model/VoderiSession.h"

#include <QVariantMap>

// A chat together with the bot that owns it, as lists that show several bots' chats hold it.
struct OwnedChat
{
    QString profileID;
    VoderiSession session;

    // The chat's identity in lists and selections: the profile id, one NUL character and the
    // session id, so equal session ids of two bots stay apart.
    QString id() const;
    static QString id(const QString &profileID, const QString &sessionID);

    // The lists' order: newest first, then by profile id, then by session id (code points of the
    // composed forms).
    static bool isOrderedBefore(const OwnedChat &first, const OwnedChat &second);

    // The chat as the rename and delete dialogs take it: chatID, profileID, sessionID, title.
    QVariantMap toVariant() const;

    friend bool operator==(const OwnedChat &, const OwnedChat &) = default;
};
