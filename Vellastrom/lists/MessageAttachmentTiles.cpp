/*
 * Builds a flat list model from the attachments of one message, looked up by its id in the
 * conversation. A change of conversation, message id, messages, previews or errors leads to
 * refresh(), which rebuilds the tiles through currentTiles() and compares them with those held.
 * Only the differences are announced to views, so data() and load() work on the tiles of the last
 * refresh.
 */
#include "lists/MessageAttachmentTiles.h"

#include "attachments/AttachmentRules.h"
#include "conversation/Conversation.h"
#include "support/DetachedTask.h"
#include "support/ModelConnections.h"

using namespace Qt::StringLiterals;

bool MessageAttachmentTiles::Tile::operator==(const Tile &other) const
{
    // Bytes once there do not change under the same id: comparing where they are is enough.
    const auto bytesAt = [](const std::optional<QByteArray> &bytes) { return bytes ? bytes->constData() : nullptr; };
    // Absent bytes count as a null address, so a tile differs from its earlier self once its bytes
    // arrive.
    return value.attachment.id == other.value.attachment.id && value.attachment.name == other.value.attachment.name
        && value.attachment.mimeType == other.value.attachment.mimeType
        && bytesAt(value.bytes) == bytesAt(other.value.bytes) && failed == other.failed;
}

MessageAttachmentTiles::MessageAttachmentTiles(QObject *parent)
    : QAbstractListModel(parent)
{ }

Conversation *MessageAttachmentTiles::conversation() const
{
    return m_conversation;
}

void MessageAttachmentTiles::setConversation(Conversation *conversation)
{
    if (conversation == m_conversation)
        return;
    disconnectAll(m_connections);
    m_conversation = conversation;
    if (conversation) {
        // Each of these signals can alter a tile: the attachments themselves, the fetched bytes or
        // the failed flag.
        m_connections = {
            connect(conversation, &Conversation::messagesChanged, this, &MessageAttachmentTiles::refresh),
            connect(conversation, &Conversation::attachmentPreviewsChanged, this, &MessageAttachmentTiles::refresh),
            connect(conversation, &Conversation::attachmentErrorsChanged, this, &MessageAttachmentTiles::refresh),
        };
    }
    // Before the signal, so that its handlers already find the new conversation's tiles.
    refresh();
    Q_EMIT conversationChanged();
}

void MessageAttachmentTiles::setMessageID(const QString &id)
{
    if (id == m_messageID)
        return;
    m_messageID = id;
    refresh();
    Q_EMIT messageIDChanged();
}

QList<MessageAttachmentTiles::Tile> MessageAttachmentTiles::currentTiles() const
{
    QList<Tile> tiles;
    if (!m_conversation)
        return tiles;
    const ChunkedList<ChatMessage> &messages = m_conversation->messages();
    const auto message = std::find_if(
        messages.cbegin(), messages.cend(), [&](const ChatMessage &candidate) { return candidate.id == m_messageID; });
    // An id that is not, or not yet, among the messages gives no tiles; messagesChanged brings
    // another try.
    if (message == messages.cend())
        return tiles;
    const QHash<QString, QByteArray> &previews = m_conversation->attachmentPreviews();
    for (const MessageAttachment &attachment : message->attachments) {
        Tile tile{{attachment, attachment.data}, m_conversation->attachmentErrors().contains(attachment.id)};
        // Bytes carried by the message win; the conversation's fetched ones only fill the gap.
        if (!tile.value.bytes) {
            if (const auto found = previews.constFind(attachment.id); found != previews.cend())
                tile.value.bytes = *found;
        }
        tiles.append(std::move(tile));
    }
    return tiles;
}

void MessageAttachmentTiles::refresh()
{
    QList<Tile> tiles = currentTiles();
    // A different number of tiles resets the whole model. With an equal number, rows are updated
    // in place: going from one message with two attachments to another with two emits at most two
    // dataChanged and no countChanged.
    if (tiles.size() != m_tiles.size()) {
        beginResetModel();
        m_tiles = std::move(tiles);
        endResetModel();
        Q_EMIT countChanged();
        return;
    }
    for (qsizetype row = 0; row < tiles.size(); ++row) {
        if (tiles[row] == m_tiles[row])
            continue;
        m_tiles[row] = std::move(tiles[row]);
        // Without a list of roles, views take every role of the row as changed.
        Q_EMIT dataChanged(index(int(row)), index(int(row)));
    }
}

void MessageAttachmentTiles::load(int row)
{
    // The row comes from QML, so it is checked against the tiles held now.
    if (m_conversation && row >= 0 && row < count())
        runDetached(m_conversation->loadAttachmentPreview(m_tiles[row].value.attachment, false));
}

int MessageAttachmentTiles::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant MessageAttachmentTiles::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Tile &tile = m_tiles.at(index.row());
    switch (role) {
    case AttachmentRole:
        return QVariant::fromValue(tile.value);
    case NameRole:
        return tile.value.name();
    case KeyRole:
        return tile.value.attachment.name;
    case IsTallRole:
        return AttachmentRules::hasTallTile(tile.value.mimeType());
    case StatusRole: {
        // Zero bytes are passed as size 0, which is not the same as no size at all.
        const std::optional<QString> status = AttachmentRules::tileStatus(
            tile.value.bytes ? std::optional<qint64>(tile.value.bytes->size()) : std::nullopt, tile.failed);
        // An invalid QVariant arrives in QML as undefined.
        return status ? QVariant(*status) : QVariant();
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageAttachmentTiles::roleNames() const
{
    return {{AttachmentRole, "attachment"_ba}, {NameRole, "name"_ba}, {KeyRole, "key"_ba}, {IsTallRole, "isTall"_ba},
        {StatusRole, "status"_ba}};
}
