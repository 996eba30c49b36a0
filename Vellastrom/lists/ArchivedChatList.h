#pragma once

#include "async/LifetimeGuard.h"
#include "lists/OwnedChat.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>

#include <optional>

class AppModel;
class ServerWorkspace;

// The archived chats of a server's bots, for the archived-chats sheet: one section per bot, 50
// chats a page, each chat's preview taken from its newest reply. It loads when its view comes
// on screen and again when a bot's archive changes; one load runs at a time and a request made
// meanwhile is dropped. In preview mode it lists the sample archive and sends nothing.
class ArchivedChatList : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_MOC_INCLUDE("model/AppModel.h")
    Q_MOC_INCLUDE("model/ServerWorkspace.h")
    Q_PROPERTY(AppModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(ServerWorkspace *server READ server WRITE setServer NOTIFY serverChanged)
    // One entry per bot in the server's order: profileID, name, hasMore and chats (each with
    // chatID, profileID, sessionID, title, preview, dateText).
    Q_PROPERTY(QVariantList sections READ sections NOTIFY sectionsChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY sectionsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QVariant error READ errorValue WRITE setErrorValue NOTIFY errorChanged)

public:
    explicit ArchivedChatList(QObject *parent = nullptr);
    ~ArchivedChatList() override;

    AppModel *model() const { return m_model; }
    void setModel(AppModel *model);
    ServerWorkspace *server() const { return m_server; }
    void setServer(ServerWorkspace *server);
    QVariantList sections() const;
    bool isEmpty() const { return m_rows.isEmpty(); }
    bool isLoading() const { return m_isLoading; }
    const QList<OwnedChat> &rows() const { return m_rows; }

    // Every bot from its first page, or the next page of one bot.
    QCoro::Task<void> load(std::optional<QString> profileID, CancellationToken token);
    Q_INVOKABLE void loadMore(const QString &profileID);
    // Back among the bot's chats; the list then loads again.
    QCoro::Task<void> restore(OwnedChat chat);
    Q_INVOKABLE void restore(const QString &chatID);
    // A row as the delete dialog takes it, like the chat list's.
    Q_INVOKABLE QVariant chat(const QString &chatID) const;
    // A row as the archived conversation reader takes it (an OwnedChat); null when none is listed.
    Q_INVOKABLE QVariant ownedChat(const QString &chatID) const;

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void modelChanged();
    void serverChanged();
    void sectionsChanged();
    void isLoadingChanged();
    void errorChanged();

private:
    void watchArchives();
    void setLoading(bool loading);
    void setError(std::optional<QString> error);
    QVariant errorValue() const;
    void setErrorValue(const QVariant &value);

    QPointer<AppModel> m_model;
    QPointer<ServerWorkspace> m_server;
    QList<OwnedChat> m_rows;
    QHash<QString, bool> m_hasMore;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    std::optional<CancellationSource> m_firstLoad;
    QList<QMetaObject::Connection> m_archiveConnections;
    LifetimeGuard m_lifetime;
};
