#pragma once

#include "api/VoderiClient.h"
#include "async/CancellationToken.h"
#include "model/ChatAttachment.h"
#include "model/ChatMessage.h"
#include "model/SecureInputRequest.h"

#include <QObject>

#include <optional>

// The live state of one open chat. This is the part the application model relies on: identity,
// messages, the composer's content, the busy flags, the failure text, pending secure-input
// requests and the handle of the running turn.
class Conversation : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(bool isSending READ isSending NOTIFY isSendingChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(bool isSwitchingBot READ isSwitchingBot NOTIFY isSwitchingBotChanged)
    Q_PROPERTY(QString draft READ draft NOTIFY draftChanged)
    Q_PROPERTY(int composerRevision READ composerRevision NOTIFY composerRevisionChanged)

public:
    // Sends nothing. A missing model name shows the engine's default name.
    Conversation(QString id, VoderiClient client, bool isPreview, std::optional<QString> modelName, bool isNewChat,
        QObject *parent = nullptr);
    ~Conversation() override;

    const QString &id() const { return m_id; }
    const VoderiClient &client() const { return m_client; }
    bool isPreview() const { return m_isPreview; }

    const QList<ChatMessage> &messages() const { return m_messages; }
    void setMessages(QList<ChatMessage> messages);

    bool isSending() const { return m_isSending; }
    bool isBusy() const;
    // Only a new chat that has submitted nothing, has no messages and is idle.
    bool canSwitchBot() const;
    bool isSwitchingBot() const { return m_isSwitchingBot; }
    void setSwitchingBot(bool switching);

    // The composer's content; every replacement raises the composer revision.
    const QString &draft() const { return m_draft; }
    const QList<ChatAttachment> &attachments() const { return m_attachments; }
    void setDraft(QString draft);
    void setAttachments(QList<ChatAttachment> attachments);
    int composerRevision() const { return m_composerRevision; }

    const std::optional<QString> &error() const { return m_error; }
    void setError(std::optional<QString> error);

    const QList<SecureInputRequest> &secureInputs() const { return m_secureInputs; }
    void setSecureInputs(QList<SecureInputRequest> requests);

    // The running turn, if any. Cancelling it ends the turn's task cooperatively.
    bool hasTask() const { return m_task.has_value(); }
    void cancelTask();

Q_SIGNALS:
    void messagesChanged();
    void isSendingChanged();
    void isBusyChanged();
    void isSwitchingBotChanged();
    void draftChanged();
    void attachmentsChanged();
    void composerRevisionChanged();
    void errorChanged();
    void secureInputsChanged();

private:
    QString m_id;
    VoderiClient m_client;
    bool m_isPreview;
    std::optional<QString> m_modelName;
    bool m_isNewChat;
    bool m_hasSubmitted = false;
    QList<ChatMessage> m_messages;
    bool m_isSending = false;
    bool m_isSwitchingBot = false;
    QString m_draft;
    QList<ChatAttachment> m_attachments;
    int m_composerRevision = 0;
    std::optional<QString> m_error;
    QList<SecureInputRequest> m_secureInputs;
    std::optional<CancellationSource> m_task;
};
