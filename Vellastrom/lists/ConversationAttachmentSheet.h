#pragma once

#include "attachments/AttachmentSheetModel.h"

#include <QPointer>

class Conversation;

// The preview sheet of a message's attachment: the bytes and failures are those the chat's
// conversation fetched and recorded, and the sheet's loads go through the conversation.
class ConversationAttachmentSheet : public AttachmentSheetModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("conversation/Conversation.h")
    Q_PROPERTY(Conversation *conversation READ conversation WRITE setConversation NOTIFY conversationChanged)

public:
    using AttachmentSheetModel::AttachmentSheetModel;

    Conversation *conversation() const;
    void setConversation(Conversation *conversation);
    bool canRetry() const override { return true; }

Q_SIGNALS:
    void conversationChanged();

protected:
    std::optional<QByteArray> fetchedBytes(const QString &attachmentID) const override;
    std::optional<QString> failure(const QString &attachmentID) const override;
    void load(const MessageAttachment &attachment, bool retry) override;

private:
    QPointer<Conversation> m_conversation;
    QList<QMetaObject::Connection> m_connections;
};
