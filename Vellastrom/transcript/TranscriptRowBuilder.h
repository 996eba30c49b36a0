#pragma once

#include "transcript/TranscriptThumbnails.h"
#include "transcript/WebTranscriptDocument.h"
#include "transcript/WebTranscriptRow.h"

class AgentHandoff;
struct MessageAttachment;

// Turns the chat's rows into the rows the transcript page receives. The same row and document
// give the same page row, so that rows can be compared with what the page already shows; image
// thumbnails come from a cache and arrive in a later build once they are made.
class TranscriptRowBuilder
{
public:
    WebTranscriptRow webRow(const ChatRow &row, const WebTranscriptDocument &document);
    // Whether the row's turn is the one running: its reply streams and its unfinished tools run.
    static bool turnIsRunning(const ChatRow &row, const WebTranscriptDocument &document);

    // The page row id of each row, all distinct: a row whose id an earlier row already has (a
    // history page can hold one message twice) gets "#2", "#3", … appended, past every id the rows
    // have, so that each row is shown and compared with its own copy.
    static QStringList pageRowIDs(const ChunkedList<ChatRow> &rows);

    // Makes the row a hand-off row titled "sender → recipient", its content the hand-off's detail.
    static void applyHandoff(const AgentHandoff &handoff, WebTranscriptRow &row, const WebTranscriptDocument &document);

    TranscriptThumbnails &thumbnails() { return m_thumbnails; }

private:
    std::optional<QString> thumbnail(const MessageAttachment &attachment, const WebTranscriptDocument &document);

    TranscriptThumbnails m_thumbnails;
};
