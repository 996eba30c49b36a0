#pragma once

#include "async/KeyedTask.h"
#include "async/LifetimeGuard.h"
#include "lists/ChatListSnapshot.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QSet>

class AgentWorkspace;
class AppModel;
class ConversationRowListModel;
class ServerWorkspace;

// The Chats tab's list of every bot's chats: the rows (searched, newest first), which row is
// the chat shown beside the list, paging, archiving, the failures of the bots' workspaces, and
// the quiet reload of every bot's first page at once and then every 5 s while the list is on
// screen and its window active.
//
// The rows change only when the list comes on screen (its component completes), when a bot's
// loaded chats change and when the search text changes. A failure the user dismissed comes back
// from the timer's reloads only when its text changes or after a reload of that bot succeeded;
// other operations' failures always show.
class ConversationList : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_MOC_INCLUDE("model/AppModel.h")
    Q_MOC_INCLUDE("shell/ConversationRowListModel.h")
    Q_MOC_INCLUDE("model/ServerWorkspace.h")
    Q_PROPERTY(AppModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(ServerWorkspace *server READ server WRITE setServer NOTIFY serverChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(bool sceneActive READ sceneActive WRITE setSceneActive NOTIFY sceneActiveChanged)
    Q_PROPERTY(ConversationRowListModel *rows READ rows CONSTANT)
    // The row of the chat shown beside the list; empty when none.
    Q_PROPERTY(QString selectedChatID READ selectedChatID NOTIFY selectedChatIDChanged)
    // "Load more chats": some bot has more chats and no search text is entered.
    Q_PROPERTY(bool showsLoadMore READ showsLoadMore NOTIFY showsLoadMoreChanged)
    // Some bot's chats are loading with their loading state shown.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    // The failure to show: null when none; writing null dismisses it.
    Q_PROPERTY(QVariant error READ errorValue WRITE setErrorValue NOTIFY errorChanged)

public:
    static constexpr std::chrono::seconds refreshInterval{5};

    explicit ConversationList(QObject *parent = nullptr);
    ~ConversationList() override;

    AppModel *model() const { return m_model; }
    void setModel(AppModel *model);
    ServerWorkspace *server() const { return m_server; }
    void setServer(ServerWorkspace *server);
    const QString &search() const { return m_search; }
    void setSearch(const QString &search);
    bool sceneActive() const { return m_sceneActive; }
    void setSceneActive(bool active);
    ConversationRowListModel *rows() const { return m_rows; }
    const QString &selectedChatID() const { return m_selectedChatID; }
    bool showsLoadMore() const { return m_showsLoadMore; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }

    QList<ChatListSnapshot> snapshots() const;

    // Opens the row's chat beside the list (selecting its bot).
    Q_INVOKABLE void select(const QString &chatID);
    // A row as the rename and delete dialogs take it: chatID, profileID, sessionID and title;
    // null when no row has that id.
    Q_INVOKABLE QVariant chat(const QString &chatID) const;
    // The row of the chat shown beside the list, as chat() gives it.
    Q_INVOKABLE QVariant selectedChat() const;
    Q_INVOKABLE void archive(const QString &chatID);
    // Every bot that has more chats loads its next page.
    Q_INVOKABLE void loadMore();

    // Every bot loads its first page quietly, or with loadMore each bot with more chats its next
    // page; the bots load at the same time.
    QCoro::Task<void> refreshChats(bool loadMore, CancellationToken token);

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void modelChanged();
    void serverChanged();
    void searchChanged();
    void sceneActiveChanged();
    void selectedChatIDChanged();
    void showsLoadMoreChanged();
    void isLoadingChanged();
    void errorChanged();

private:
    void watchWorkspaces();
    void scheduleSnapshotCheck();
    void checkSnapshots();
    void updateRows();
    void updateNames();
    void updateSelectedChatID();
    void updateShowsLoadMore();
    void updateLoading();
    void updateError();
    void workspaceErrorChanged(AgentWorkspace *workspace);
    void updateRefreshLoop();
    QCoro::Task<void> keepChatsFresh(CancellationToken token);
    QCoro::Task<void> refreshBot(QPointer<AgentWorkspace> workspace, bool loadMore, CancellationToken token);
    const OwnedChat *findChat(const QString &chatID) const;
    AgentWorkspace *failedWorkspace() const;
    QVariant errorValue() const;
    void setErrorValue(const QVariant &value);

    QPointer<AppModel> m_model;
    QPointer<ServerWorkspace> m_server;
    QString m_search;
    bool m_sceneActive = false;
    bool m_onScreen = false;
    ConversationRowListModel *m_rows;
    QList<ChatListSnapshot> m_snapshots;
    bool m_snapshotCheckScheduled = false;
    QString m_selectedChatID;
    bool m_showsLoadMore = false;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    bool m_errorUpdateDeferred = false;
    // By profile id: the failure text the user dismissed, how many timer reloads run, and the
    // bots whose running reload failed.
    QHash<QString, QString> m_dismissedErrors;
    QHash<QString, int> m_quietRefreshes;
    QSet<QString> m_failedRefreshes;
    QList<QMetaObject::Connection> m_serverConnections;
    QList<QMetaObject::Connection> m_workspaceConnections;
    KeyedTask<bool> m_refreshLoop;
    LifetimeGuard m_lifetime;
};
