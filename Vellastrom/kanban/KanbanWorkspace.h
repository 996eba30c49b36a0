#pragma once

#include "api/kanban/KanbanBoard.h"
#include "api/kanban/KanbanColumn.h"
#include "api/kanban/KanbanTaskDetail.h"
#include "api/kanban/KanbanTaskDraft.h"
#include "api/kanban/KanbanWorkflow.h"
#include "async/CancellationToken.h"
#include "async/Clock.h"
#include "async/LifetimeGuard.h"
#include "async/SharedTask.h"
#include "defaults/UserDefaults.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DashboardServer;

// The kanban board of one connection: the boards of the server's kanban plugin, the board on
// screen with its columns, the workflow and the board's assignees, one error text, and the task
// changes. Lives on the GUI thread; every field notifies only when its value changes.
//
// Reads are single flight: every caller joins the running directory read, and the running read
// of the same board. A read that was cancelled, or whose board is no longer on screen, changes
// nothing. In preview mode the store holds a sample board, changes it in memory and sends nothing.
//
// The coroutines are the C++ interface; QML calls the void overloads, which start the operation
// and return at once.
class KanbanWorkspace : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A kanban workspace belongs to its server workspace.")
    Q_PROPERTY(bool isPreview READ isPreview CONSTANT)
    // Maps with "id" and "name", in the server's order.
    Q_PROPERTY(QVariantList boards READ boardsValue NOTIFY boardsChanged)
    // Null when no board is on screen.
    Q_PROPERTY(QVariant selectedBoardID READ selectedBoardIDValue NOTIFY selectedBoardIDChanged)
    Q_PROPERTY(QStringList assignees READ assignees NOTIFY assigneesChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
    Q_PROPERTY(bool isMutating READ isMutating NOTIFY isMutatingChanged)
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot NOTIFY hasSnapshotChanged)
    Q_PROPERTY(bool hasDirectory READ hasDirectory NOTIFY hasDirectoryChanged)
    Q_PROPERTY(bool isUnavailable READ isUnavailable NOTIFY isUnavailableChanged)
    // The failure to show: null when none; the sheets clear it by writing null.
    Q_PROPERTY(QVariant error READ errorValue WRITE setErrorValue NOTIFY errorChanged)

public:
    static constexpr std::chrono::seconds pollInterval{5};

    // An operation handed to mutate(): one task change, awaited there.
    using Operation = std::function<QCoro::Task<void>()>;

    // Sends nothing. In preview mode it starts with the sample board.
    KanbanWorkspace(std::shared_ptr<DashboardServer> client, std::shared_ptr<UserDefaults> defaults, bool isPreview,
        QObject *parent = nullptr);
    ~KanbanWorkspace() override;

    // Where the board chosen on a connection is remembered: "kanban.board." and the connection id.
    static QString preferenceKey(const QUuid &connectionID);

    bool isPreview() const { return m_isPreview; }
    const QList<KanbanBoard> &boards() const { return m_boards; }
    const std::optional<QString> &selectedBoardID() const { return m_selectedBoardID; }
    // The entry of boards() that is on screen.
    std::optional<KanbanBoard> selectedBoard() const;
    const QList<KanbanColumn> &columns() const { return m_columns; }
    const KanbanWorkflow &workflow() const { return m_workflow; }
    // The board's assignee ids, each once, in code-point order.
    const QStringList &assignees() const { return m_assignees; }
    bool isRefreshing() const { return m_isRefreshing; }
    bool isMutating() const { return m_isMutating; }
    bool hasSnapshot() const { return m_hasSnapshot; }
    bool hasDirectory() const { return m_hasDirectory; }
    // The server has no kanban plugin (its board directory answered 404).
    bool isUnavailable() const { return m_isUnavailable; }
    const std::optional<QString> &error() const { return m_error; }
    void setError(std::optional<QString> error);
    // The running directory read; invalid when none runs.
    const SharedTask<void> &discovery() const { return m_discovery; }

    // Reads the directory when no board is known or when `explicitly` asked (then also the
    // workflow), then the board on screen. An explicit refresh whose directory read failed stops
    // there. Never fails; the token only stops this caller's wait.
    QCoro::Task<void> refresh(bool explicitly, CancellationToken token);
    Q_INVOKABLE void refresh(bool explicitly);
    // Refreshes at once and then every 5 s on the clock until the token is cancelled; ends after
    // the first refresh when that finds the server without the kanban plugin.
    QCoro::Task<void> poll(std::shared_ptr<Clock> clock, CancellationToken token);
    // Puts a listed board on screen and remembers it (outside preview mode); reads nothing.
    Q_INVOKABLE void selectBoard(const QString &boardID);
    // Cancels and forgets the running board read.
    void cancelBoardRead();
    // One task with its comments and runs; changes nothing here.
    QCoro::Task<KanbanTaskDetail> taskDetail(KanbanTask task, QString board, CancellationToken token = {});

    // Runs one task change unless another runs (then false at once): the error is cleared, the
    // board on screen is read again afterwards, and a failure's text lands in `error`, with a
    // warning when the change may have reached the server. True when the operation succeeded.
    QCoro::Task<bool> mutate(QString board, Operation operation);
    // The task changes; run them through mutate(). Arguments a request cannot carry are refused
    // before anything is sent (KanbanRequestError).
    QCoro::Task<void> createTask(KanbanTaskDraft draft, QString board, QUuid idempotencyKey);
    QCoro::Task<void> editTask(KanbanTask task, QString board, KanbanTaskDraft draft);
    QCoro::Task<void> moveTask(KanbanTask task, QString board, QString status, QString note);
    QCoro::Task<void> comment(KanbanTask task, QString board, QString body);

    // Preview mode: files the task at the end of the column of its status, out of every other
    // place; a status without a column takes it off the board.
    void upsert(const KanbanTask &task);
    // Preview mode: a task read from the draft with that id and status.
    static KanbanTask previewTask(const KanbanTaskDraft &draft, const QString &id, const QString &status);

Q_SIGNALS:
    void boardsChanged();
    void selectedBoardIDChanged();
    void columnsChanged();
    void workflowChanged();
    void assigneesChanged();
    void isRefreshingChanged();
    void isMutatingChanged();
    void hasSnapshotChanged();
    void hasDirectoryChanged();
    void isUnavailableChanged();
    void errorChanged();

private:
    struct BoardRead
    {
        QUuid id;
        QString board;
        SharedTask<void> task;
    };

    QCoro::Task<void> discoverBoards(bool explicitly, CancellationToken token);
    QCoro::Task<void> readDirectory(CancellationToken token);
    QCoro::Task<void> readBoard(QString board, CancellationToken token);
    QCoro::Task<void> runBoardRead(QUuid id, QString board, CancellationToken token);
    void failDirectoryRead(const std::exception_ptr &failure);
    void chooseBoard(const std::optional<QString> &preferred, const std::optional<QString> &current);
    void showBoard(std::optional<QString> boardID);

    void loadPreviewSamples();
    KanbanTaskDetail previewDetail(const KanbanTask &task) const;
    void addPreviewComment(const QString &taskID, const QString &body);

    void setBoards(QList<KanbanBoard> boards);
    void setSelectedBoardID(std::optional<QString> boardID);
    void setColumns(QList<KanbanColumn> columns);
    void setWorkflow(KanbanWorkflow workflow);
    void setAssignees(QStringList assignees);
    void setIsRefreshing(bool refreshing);
    void setIsMutating(bool mutating);
    void setHasSnapshot(bool hasSnapshot);
    void setHasDirectory(bool hasDirectory);
    void setIsUnavailable(bool unavailable);

    QVariantList boardsValue() const;
    QVariant selectedBoardIDValue() const;
    QVariant errorValue() const;
    void setErrorValue(const QVariant &value);

    std::shared_ptr<DashboardServer> m_client;
    bool m_isPreview;
    QList<KanbanBoard> m_boards;
    std::optional<QString> m_selectedBoardID;
    QList<KanbanColumn> m_columns;
    KanbanWorkflow m_workflow = KanbanWorkflow::standard();
    QStringList m_assignees;
    bool m_isRefreshing = false;
    bool m_isMutating = false;
    bool m_hasSnapshot = false;
    bool m_hasDirectory = false;
    bool m_isUnavailable = false;
    std::optional<QString> m_error;
    std::shared_ptr<UserDefaults> m_defaults;
    QString m_preferenceKey;
    SharedTask<void> m_discovery;
    std::optional<BoardRead> m_boardRead;
    // Comments added in preview mode, by task id, as the task detail reads them.
    QHash<QString, JSONArray> m_previewComments;
    LifetimeGuard m_lifetime;
};
