#pragma once

#include "api/kanban/KanbanTaskDetail.h"
#include "async/CancellationToken.h"
#include "async/Clock.h"
#include "async/LifetimeGuard.h"
#include "kanbanscreens/KanbanTaskSelection.h"
#include "model/AgentProfile.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <chrono>
#include <memory>
#include <optional>

class AppModel;
class KanbanWorkspace;
class ServerWorkspace;

// The task detail's model: one task of a board loaded with its runs and comments, kept fresh every
// 5 s on the clock while its window is active, and the comment being written.
//
// Reloads may overlap; only the one started last may change the detail or the load message, and a
// reload of a polling run that was stopped changes nothing. Polling skips its reload while the store
// carries out a change. Until the detail is loaded the fields show the task as the board had it.
class KanbanTaskDetailModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("kanban/KanbanWorkspace.h")
    Q_MOC_INCLUDE("model/AppModel.h")
    Q_MOC_INCLUDE("model/ServerWorkspace.h")
    Q_PROPERTY(KanbanWorkspace *store READ store WRITE setStore NOTIFY storeChanged)
    // The application model, whose clock paces the polling.
    Q_PROPERTY(AppModel *model READ model WRITE setModel NOTIFY modelChanged)
    // Names the bots by the server's profiles.
    Q_PROPERTY(ServerWorkspace *server READ server WRITE setServer NOTIFY serverChanged)
    Q_PROPERTY(KanbanTaskSelection selection READ selection WRITE setSelection NOTIFY taskChanged)
    // Whether the window is active: the detail is loaded and polled only then.
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY taskChanged)
    // No detail yet and no load message.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY messageChanged)
    Q_PROPERTY(QString title READ title NOTIFY taskChanged)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY taskChanged)
    Q_PROPERTY(QString assigneeName READ assigneeName NOTIFY taskChanged)
    Q_PROPERTY(QString priorityText READ priorityText NOTIFY taskChanged)
    // Empty when the task has no creation date.
    Q_PROPERTY(QString createdText READ createdText NOTIFY taskChanged)
    Q_PROPERTY(QString instructions READ instructions NOTIFY taskChanged)
    // Null unless the loaded task is blocked with a reason (which may be empty).
    Q_PROPERTY(QVariant blockReason READ blockReason NOTIFY taskChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY taskChanged)
    // Empty when it repeats the summary.
    Q_PROPERTY(QString result READ result NOTIFY taskChanged)
    // Null when the task has not failed; a failure may be empty.
    Q_PROPERTY(QVariant failure READ failure NOTIFY taskChanged)
    // Maps with "id" and "label": the statuses the workflow lets the task move to.
    Q_PROPERTY(QVariantList moveTargets READ moveTargets NOTIFY taskChanged)
    // Maps with "id", "outcome", "profileName", "started", "summary", "hasError" and "error", the
    // last run first.
    Q_PROPERTY(QVariantList runs READ runs NOTIFY taskChanged)
    // Maps with "id", "author", "body" and "createdAt" (a date, or null), in the server's order.
    Q_PROPERTY(QVariantList comments READ comments NOTIFY taskChanged)
    // The load message, else the store's error; null when neither.
    Q_PROPERTY(QVariant message READ message NOTIFY messageChanged)
    Q_PROPERTY(QString comment READ comment WRITE setComment NOTIFY commentChanged)
    Q_PROPERTY(bool canPost READ canPost NOTIFY canChangeChanged)
    // Editing and moving need the loaded detail and an idle store.
    Q_PROPERTY(bool canChange READ canChange NOTIFY canChangeChanged)

public:
    static constexpr std::chrono::seconds pollInterval{5};

    explicit KanbanTaskDetailModel(QObject *parent = nullptr);
    ~KanbanTaskDetailModel() override;

    KanbanWorkspace *store() const { return m_store; }
    void setStore(KanbanWorkspace *store);
    const KanbanTaskSelection &selection() const { return m_selection; }
    void setSelection(const KanbanTaskSelection &selection);
    ServerWorkspace *server() const;
    void setServer(ServerWorkspace *server);
    void setProfiles(QList<AgentProfile> profiles);
    void setClock(std::shared_ptr<Clock> clock);
    AppModel *model() const;
    void setModel(AppModel *model);
    bool isActive() const { return m_active; }
    void setActive(bool active);

    // The loaded task, else the one the board showed.
    KanbanTask shownTask() const;
    const std::optional<KanbanTaskDetail> &detail() const { return m_detail; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    bool isLoaded() const { return m_detail.has_value(); }
    bool isLoading() const { return !m_detail && !m_loadError; }
    QString title() const;
    QString statusLabel() const;
    QString assigneeName() const;
    QString priorityText() const;
    QString createdText() const;
    QString instructions() const;
    QVariant blockReason() const;
    QString summary() const;
    QString result() const;
    QVariant failure() const;
    QVariantList moveTargets() const;
    QVariantList runs() const;
    QVariantList comments() const;
    QVariant message() const;
    const QString &comment() const { return m_comment; }
    void setComment(const QString &comment);
    bool canPost() const;
    bool canChange() const;

    // Loads the detail of the shown task; a token cancelled meanwhile, or a later reload, drops it.
    QCoro::Task<void> reload(CancellationToken token);
    Q_INVOKABLE void refresh();
    // Posts the comment, trimmed, and reloads; a blank comment is refused before anything is sent.
    // False when nothing was posted (the store's error then tells why, if anything failed).
    QCoro::Task<bool> postComment();
    Q_INVOKABLE void post();
    // How long before `now` a comment was made.
    Q_INVOKABLE QString age(const QDateTime &date, const QDateTime &now) const;
    // The editor request (kanbanEditorRequest) for the shown task.
    Q_INVOKABLE QVariant editRequest() const;
    // The move request (kanbanMoveRequest) of the shown task to that status, or "archived".
    Q_INVOKABLE QVariant moveRequest(const QString &status) const;

Q_SIGNALS:
    void storeChanged();
    void modelChanged();
    void serverChanged();
    void activeChanged();
    void taskChanged();
    void messageChanged();
    void commentChanged();
    void canChangeChanged();

private:
    QCoro::Task<void> poll(CancellationToken token);
    QCoro::Task<void> postAndForget();
    void restartPolling();
    void setDetail(KanbanTaskDetail detail);
    void setLoadError(std::optional<QString> message);

    QPointer<KanbanWorkspace> m_store;
    QList<QMetaObject::Connection> m_storeConnections;
    KanbanTaskSelection m_selection;
    QPointer<ServerWorkspace> m_server;
    QPointer<AppModel> m_model;
    QMetaObject::Connection m_profilesConnection;
    QList<AgentProfile> m_profiles;
    std::shared_ptr<Clock> m_clock = Clock::system();
    bool m_active = false;
    std::optional<KanbanTaskDetail> m_detail;
    std::optional<QString> m_loadError;
    QString m_comment;
    int m_reloadRevision = 0;
    std::optional<CancellationSource> m_polling;
    LifetimeGuard m_lifetime;
};
