#pragma once

#include "botscreens/BotCard.h"
#include "support/ValueListModel.h"

#include <QPointer>
#include <QTimer>
#include <QVariant>

class ServerWorkspace;

// The Bots grid's cards: one per bot of the server, in the server's order, each taken afresh from
// its bot's workspace whenever that changes. Roles: profileID, name, previewText, updatedAt
// (invalid while the chat has no messages), isWorking, isEnabled, statusText, modelText, and
// profile (the bot as the sheets take it: {profileID, name, model}, model empty when none).
// `workspaceError` is the alert's text: the bots' workspace errors one at a time, in bot order;
// writing none clears the one shown, and the next (whatever its text) follows a turn later.
class BotCardListModel : public ValueListModel<BotCard>
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ServerWorkspace *server READ server WRITE setServer NOTIFY serverChanged)
    Q_PROPERTY(
        QVariant workspaceError READ workspaceErrorValue WRITE setWorkspaceErrorValue NOTIFY workspaceErrorChanged)
    Q_MOC_INCLUDE("model/ServerWorkspace.h")

public:
    enum Role {
        ProfileIDRole = Qt::UserRole + 1,
        NameRole,
        PreviewTextRole,
        UpdatedAtRole,
        UpdatedTextRole,
        IsWorkingRole,
        IsEnabledRole,
        StatusTextRole,
        ModelTextRole,
        ProfileRole,
    };

    explicit BotCardListModel(QObject *parent = nullptr);
    ~BotCardListModel() override;

    ServerWorkspace *server() const { return m_server; }
    void setServer(ServerWorkspace *server);

    std::optional<QString> workspaceError() const;
    // Only none is heard: it clears the error shown.
    void clearWorkspaceError();

    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void serverChanged();
    void workspaceErrorChanged();

protected:
    QVariant roleData(const BotCard &card, int role) const override;

private:
    void followWorkspaces();
    void update();
    void showError(std::optional<QString> error);
    QVariant workspaceErrorValue() const;
    void setWorkspaceErrorValue(const QVariant &value);

    QPointer<ServerWorkspace> m_server;
    QList<QMetaObject::Connection> m_serverConnections;
    QList<QMetaObject::Connection> m_workspaceConnections;
    std::optional<QString> m_shownError;
    bool m_dismissing = false;
    QTimer m_minutes;
};
