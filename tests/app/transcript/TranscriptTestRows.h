#pragma once

#include "model/ChatMessage.h"
#include "transcript/ChatRow.h"

#include <QList>
#include <QString>

// Chat rows built the way the conversation builds them: messages grouped into turns (with live
// tool activity joined in), then projected into rows.
namespace TranscriptTestRows {

inline ChatMessage message(QString id, QString role, QString content, QList<MessageAttachment> attachments = {},
    std::optional<QString> displayKind = std::nullopt)
{
    return ChatMessage(std::move(id), std::move(role), std::move(content), {}, std::nullopt, std::nullopt, false,
        std::move(attachments), std::move(displayKind), {});
}

inline QList<ChatRow> rows(const QList<ChatMessage> &messages, const ChatTurn::LiveTools &liveTools = {})
{
    return ChatRow::project(ChatTurn::group(messages, liveTools));
}

inline MessageAttachment attachment(QString id, QString name, QString mimeType, std::optional<QByteArray> data)
{
    MessageAttachment attachment;
    attachment.id = std::move(id);
    attachment.name = std::move(name);
    attachment.mimeType = std::move(mimeType);
    attachment.data = std::move(data);
    return attachment;
}

} // namespace TranscriptTestRows
