#pragma once

#include "transcript/TranscriptSource.h"

#include <QPointer>

class Conversation;

// The transcript of an open chat's Conversation, as the web transcript reads it. Holds the
// conversation weakly: once it is gone the transcript is empty.
class ConversationTranscript : public TranscriptSource
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Conversation *conversation READ conversation WRITE setConversation NOTIFY conversationChanged)

public:
    explicit ConversationTranscript(QObject *parent = nullptr);
    ~ConversationTranscript() override;

    Conversation *conversation() const { return m_conversation; }
    void setConversation(Conversation *conversation);

    QUuid connectionID() const override;
    QString sessionID() const override;
    ChunkedList<ChatRow> rows() const override;
    std::optional<QString> activeTurnID() const override;
    bool isBusy() const override;
    int sentMessageCount() const override;
    bool isLoadingEarlierMessages() const override;
    QHash<QString, QByteArray> attachmentPreviews() const override;
    QHash<QString, QString> attachmentErrors() const override;
    void loadAttachmentPreview(const MessageAttachment &attachment, bool retry) override;

Q_SIGNALS:
    void conversationChanged();

private:
    QPointer<Conversation> m_conversation;
};
