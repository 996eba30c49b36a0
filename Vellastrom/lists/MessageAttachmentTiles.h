#pragma once

#include "attachments/AttachmentValue.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class Conversation;

// The attachment tiles of one message of a conversation, in message order: each with the bytes
// the message carries or the conversation fetched, and its status line (the size, the failure's
// call to retry, or none while the bytes are on their way). A tile asks the conversation for its
// bytes when it is shown, without retrying a recorded failure; the conversation fetches each
// attachment once at a time.
//
// Roles: attachment (an attachmentValue), name (as the user is to see it), key (the name as sent,
// for the tile's identifier), isTall (a picture or a PDF), status (text, or undefined).
class MessageAttachmentTiles : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("conversation/Conversation.h")
    Q_PROPERTY(Conversation *conversation READ conversation WRITE setConversation NOTIFY conversationChanged)
    Q_PROPERTY(QString messageID READ messageID WRITE setMessageID NOTIFY messageIDChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { AttachmentRole = Qt::UserRole + 1, NameRole, KeyRole, IsTallRole, StatusRole };

    explicit MessageAttachmentTiles(QObject *parent = nullptr);

    Conversation *conversation() const;
    void setConversation(Conversation *conversation);
    const QString &messageID() const { return m_messageID; }
    void setMessageID(const QString &id);
    int count() const { return int(m_tiles.size()); }

    // The tile came on screen.
    Q_INVOKABLE void load(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void conversationChanged();
    void messageIDChanged();
    void countChanged();

private:
    struct Tile
    {
        AttachmentValue value;
        bool failed = false;

        bool operator==(const Tile &other) const;
    };

    void refresh();
    QList<Tile> currentTiles() const;

    QPointer<Conversation> m_conversation;
    QString m_messageID;
    QList<Tile> m_tiles;
    QList<QMetaObject::Connection> m_connections;
};
