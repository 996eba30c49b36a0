/*
 * Copies one bot and its workspace into plain values, so that cards can be compared and their
 * texts worked out without going back to the workspace.
 */
#include "botscreens/BotCard.h"

#include "botscreens/BotSessionPreview.h"
#include "botscreens/InlineMarkdownText.h"
#include "model/AgentWorkspace.h"

using namespace Qt::StringLiterals;

BotCard BotCard::of(const AgentProfile &profile, const AgentWorkspace *workspace)
{
    BotCard card;
    card.profile = profile;
    if (!workspace)
        return card;
    card.chat = workspace->botChat();
    card.isWorking = workspace->hasRunningConversations();
    card.previewUnavailable = workspace->botChatPreviewError().has_value();
    card.isEnabled = !workspace->isCreating();
    return card;
}

QString BotCard::previewText() const
{
    return plainInlineMarkdown(botSessionPreview(chat, previewUnavailable));
}

std::optional<QDateTime> BotCard::updatedAt() const
{
    // A chat with no messages gives no time, although it carries an updatedAt of its own.
    if (!chat || chat->messageCount <= 0)
        return std::nullopt;
    return chat->updatedAt;
}

QString BotCard::statusText() const
{
    return isWorking ? u"Working"_s : u"Ready"_s;
}

QString BotCard::modelText() const
{
    return profile.model.value_or(u"Server default"_s);
}
