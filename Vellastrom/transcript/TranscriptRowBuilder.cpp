/*
 * Picks the shape of each page row from what the chat row holds: a list of activities, a tool
 * hand-off or a message. Whether the row's turn is running is worked out first, since both the
 * activity entries and the streaming flag depend on it. Rows are built one at a time with the chat
 * row's own id, which may repeat, while distinct page ids need the whole list and are made
 * separately. The thumbnail cache is the only state kept from one row to the next.
 */
#include "transcript/TranscriptRowBuilder.h"

#include "text/FileNameText.h"
#include "transcript/AgentHandoff.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

const QString arrow = u" \u2192 "_s;
const QString unnamedAgent = u"Agent"_s;

// The display name of a hand-off's recipient: the bot its handle names ("voderi" is the default
// bot), else the name the hand-off carries.
QString recipientName(const AgentHandoff &handoff, const QList<AgentProfile> &profiles)
{
    if (const auto &recipientID = handoff.recipientID()) {
        // Strips "@" from both ends only, so "@@voderi@" gives "voderi". A handle of nothing but
        // "@" ends with start equal to end, an empty view.
        qsizetype start = 0;
        qsizetype end = recipientID->size();
        while (start < end && recipientID->at(start) == u'@')
            ++start;
        while (end > start && recipientID->at(end - 1) == u'@')
            --end;
        const QStringView handle = QStringView(*recipientID).sliced(start, end - start);
        // The first match in list order wins, so for "voderi" a profile with that id and the
        // default one compete by position.
        for (const AgentProfile &profile : profiles) {
            if (profile.id == handle || (handle == u"voderi" && profile.id == u"default"))
                return profile.name;
        }
    }
    return handoff.recipient().value_or(unnamedAgent);
}

} // namespace

WebTranscriptRow TranscriptRowBuilder::webRow(const ChatRow &row, const WebTranscriptDocument &document)
{
    WebTranscriptRow webRow;
    webRow.id = row.id();
    // Stays in place for a tool that is not recognised as a hand-off.
    webRow.kind = u"message"_s;
    const bool turnIsRunning = TranscriptRowBuilder::turnIsRunning(row, document);

    if (const QList<ChatTurn::Activity> *activity = row.content.activity()) {
        webRow.kind = u"activity"_s;
        webRow.title = u"Reasoning & tools"_s;
        QList<WebTranscriptRow::Activity> entries;
        entries.reserve(activity->size());
        for (const ChatTurn::Activity &entry : *activity)
            entries.append(WebTranscriptRow::Activity(entry, turnIsRunning));
        webRow.activity = std::move(entries);
    } else if (const ToolActivity *tool = row.content.handoff()) {
        if (const auto handoff = AgentHandoff::tool(*tool))
            applyHandoff(*handoff, webRow, document);
    } else if (const ChatMessage *message = row.content.message()) {
        // Comes before the plain fields are filled: a hand-off message returns early, without
        // role, streaming flag or attachments being set here.
        if (const auto handoff = AgentHandoff::message(message->content, message->displayKind)) {
            applyHandoff(*handoff, webRow, document);
            return webRow;
        }
        webRow.role = message->role;
        webRow.content = message->content;
        // The user's message in the running turn has the same turn id but does not stream.
        webRow.streaming = turnIsRunning && message->role == u"assistant";
        QList<WebTranscriptRow::Attachment> attachments;
        attachments.reserve(message->attachments.size());
        for (const MessageAttachment &attachment : message->attachments)
            attachments.append({attachment.id, visibleFileName(attachment.name), attachment.isImage(),
                thumbnail(attachment, document)});
        webRow.attachments = std::move(attachments);
    }
    return webRow;
}

bool TranscriptRowBuilder::turnIsRunning(const ChatRow &row, const WebTranscriptDocument &document)
{
    return document.isSending && document.activeTurnID == row.turnID;
}

QStringList TranscriptRowBuilder::pageRowIDs(const ChunkedList<ChatRow> &rows)
{
    QStringList ids;
    ids.reserve(rows.size());
    for (const ChatRow &row : rows)
        ids.append(row.id());
    // Starts with every id, later ones included, so a made-up id cannot clash with a row further
    // down: a, a, a#2 becomes a, a#3, a#2.
    QSet<QString> taken(ids.cbegin(), ids.cend());
    if (taken.size() == ids.size())
        return ids;
    QSet<QString> seen;
    for (QString &id : ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            continue;
        }
        // A copy, because the loop overwrites id; without it suffixes would pile up as a#2#3.
        const QString repeated = id;
        for (int count = 2; taken.contains(id); ++count)
            id = repeated + u'#' + QString::number(count);
        taken.insert(id);
        seen.insert(id);
    }
    return ids;
}

void TranscriptRowBuilder::applyHandoff(
    const AgentHandoff &handoff, WebTranscriptRow &row, const WebTranscriptDocument &document)
{
    row.kind = u"handoff"_s;
    row.title = handoff.isOutgoing() ? document.profileName + arrow + recipientName(handoff, document.profiles)
                                     : handoff.senderName().value_or(unnamedAgent) + arrow + document.profileName;
    row.content = handoff.detail();
}

std::optional<QString> TranscriptRowBuilder::thumbnail(
    const MessageAttachment &attachment, const WebTranscriptDocument &document)
{
    if (!attachment.isImage())
        return std::nullopt;
    // The attachment's own bytes win over the document's preview.
    if (attachment.data)
        return m_thumbnails.thumbnail(attachment.id, *attachment.data);
    const auto preview = document.attachmentPreviews.constFind(attachment.id);
    // Bytes the chat let go of keep the thumbnail made from them.
    if (preview == document.attachmentPreviews.cend())
        return m_thumbnails.thumbnail(attachment.id);
    return m_thumbnails.thumbnail(attachment.id, *preview);
}
