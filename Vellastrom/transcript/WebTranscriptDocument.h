#pragma once

#include "model/AgentProfile.h"
#include "transcript/ChatRow.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// What the transcript page is to show at one moment: the chat's rows and the state around them.
// Taken afresh from the conversation and the view whenever one of them changes.
struct WebTranscriptDocument
{
    // Shared in chunks with the conversation: what two documents share they hold alike.
    ChunkedList<ChatRow> rows;
    // Connection id (upper-case UUID), bot profile id and chat session id joined by ":".
    QString session;
    // The chat's bot, named in hand-off titles.
    QString profileName;
    QString profileID;
    // The server's bots, to name the other side of a hand-off.
    QList<AgentProfile> profiles;
    // A message is being sent or the session is not idle.
    bool isSending = false;
    // The newest turn; its rows stream while the chat is sending.
    std::optional<QString> activeTurnID;
    qint64 sentCount = 0;
    // Earlier messages are being loaded.
    bool loading = false;
    // Bytes fetched for attachments that do not carry their own, by attachment id.
    QHash<QString, QByteArray> attachmentPreviews;
    // Raised each time the user asks for the newest messages.
    qint64 latestRequest = 0;
};
