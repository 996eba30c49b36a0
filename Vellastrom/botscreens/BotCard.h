#pragma once

#include "model/AgentProfile.h"
#include "model/VoderiSession.h"

#include <optional>

class AgentWorkspace;

// What one bot's card in the Bots grid shows, taken afresh from the bot and its workspace each
// time the workspace changes. A bot without a workspace gets a neutral, enabled card.
struct BotCard
{
    AgentProfile profile;
    std::optional<VoderiSession> chat;
    bool isWorking = false;
    bool previewUnavailable = false;
    // False while the workspace is opening the bot chat.
    bool isEnabled = true;

    static BotCard of(const AgentProfile &profile, const AgentWorkspace *workspace);

    // The preview line with its inline Markdown reduced to plain words.
    QString previewText() const;
    // When the chat last changed; none unless the chat has messages.
    std::optional<QDateTime> updatedAt() const;
    // "Working" or "Ready".
    QString statusText() const;
    // The bot's model, or "Server default" when it names none.
    QString modelText() const;

    friend bool operator==(const BotCard &, const BotCard &) = default;
};
