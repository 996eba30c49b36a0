#pragma once

#include "model/MessageAttachment.h"
#include "transcript/ChatRow.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQmlIntegration>

#include <optional>

// What the web transcript reads of one open chat, and the one thing it asks of it. The chat's
// Conversation provides it: its rows, the id of its last turn, its busy state and counters, the
// previews it has fetched and the failures of those fetches, its session id and its client's
// connection id.
class TranscriptSource : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("An open chat provides its transcript.")

public:
    using QObject::QObject;

    virtual QUuid connectionID() const = 0;
    virtual QString sessionID() const = 0;
    virtual ChunkedList<ChatRow> rows() const = 0;
    // The id of the newest turn; none without turns.
    virtual std::optional<QString> activeTurnID() const = 0;
    // A message is being sent or the session is not idle.
    virtual bool isBusy() const = 0;
    virtual int sentMessageCount() const = 0;
    virtual bool isLoadingEarlierMessages() const = 0;
    // Bytes fetched for attachments that do not carry their own, by attachment id.
    virtual QHash<QString, QByteArray> attachmentPreviews() const = 0;
    // The failure texts of the last fetch of attachments, by attachment id.
    virtual QHash<QString, QString> attachmentErrors() const = 0;
    // Starts fetching an attachment's bytes; with retry cleared, an earlier failure stands.
    virtual void loadAttachmentPreview(const MessageAttachment &attachment, bool retry) = 0;

Q_SIGNALS:
    // Any of the values above changed.
    void transcriptChanged();
};
