#pragma once

#include "transcript/ChatRow.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class Conversation;
class ProfileListModel;

// The rows of one conversation for the native chat rows, kept in step with the conversation:
// rows whose content changed are updated in place, rows that came or went are inserted or
// removed, so a streaming reply redraws only its own row.
//
// Roles: rowID, turnID, kind ("message", "activity" or "handoff"), message (a map: id, role,
// content, its pieces in chunks (see TextChunks), displayKind, attachments (maps: id, name as
// the user is to see it, see visibleFileName, mimeType and isImage) and appearance,
// see MessageAppearance), activity (a list of maps: kind "reasoning"
// with id and text, or kind "tool" with id, name, preview, result, finished and failed), and handoff (a map: id,
// detail, isOutgoing, status and the two ends, see HandoffEnds; undefined when the row is no hand-off). The ends name
// the chat's bot with profileName and profileID and the other bots from profiles.
class ChatRowListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("conversation/Conversation.h")
    Q_MOC_INCLUDE("model/ProfileListModel.h")
    Q_PROPERTY(Conversation *conversation READ conversation WRITE setConversation NOTIFY conversationChanged)
    Q_PROPERTY(ProfileListModel *profiles READ profiles WRITE setProfiles NOTIFY profilesChanged)
    Q_PROPERTY(QString profileName READ profileName WRITE setProfileName NOTIFY profileNameChanged)
    Q_PROPERTY(QString profileID READ profileID WRITE setProfileID NOTIFY profileIDChanged)
    // The id of the conversation's newest turn while it is busy; empty otherwise.
    Q_PROPERTY(QString runningTurnID READ runningTurnID NOTIFY runningTurnIDChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { RowIDRole = Qt::UserRole + 1, TurnIDRole, KindRole, MessageRole, ActivityRole, HandoffRole };

    explicit ChatRowListModel(QObject *parent = nullptr);

    Conversation *conversation() const;
    void setConversation(Conversation *conversation);
    ProfileListModel *profiles() const;
    void setProfiles(ProfileListModel *profiles);
    const QString &profileName() const { return m_profileName; }
    void setProfileName(const QString &name);
    const QString &profileID() const { return m_profileID; }
    void setProfileID(const QString &id);
    const QString &runningTurnID() const { return m_runningTurnID; }
    int count() const { return int(m_rows.size()); }

    // Replaces the rows, telling the views only what changed.
    void setRows(const QList<ChatRow> &rows);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void conversationChanged();
    void profilesChanged();
    void profileNameChanged();
    void profileIDChanged();
    void runningTurnIDChanged();
    void countChanged();

private:
    void readConversation();
    void refreshRunningTurn();
    void refreshHandoffs();
    QVariant handoffData(const ChatRow &row) const;

    QPointer<Conversation> m_conversation;
    QPointer<ProfileListModel> m_profiles;
    QString m_profileName;
    QString m_profileID;
    QString m_runningTurnID;
    QList<ChatRow> m_rows;
    QList<QMetaObject::Connection> m_conversationConnections;
    QList<QMetaObject::Connection> m_profileConnections;
};
