#pragma once

#include <QString>

// The chat screen's window titles.
class ChatTitle
{
public:
    // The bot's name while the chat can still change its bot (nothing sent yet), else the chat's
    // title; both verbatim.
    static QString navigationTitle(bool canSwitchBot, const QString &profileName, const QString &title);
    // "<bot> · <model>", each name isolated from the rest.
    static QString subtitle(const QString &profileName, const QString &modelName);
};
