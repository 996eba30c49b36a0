// The reading half of KanbanWorkspace: the directory, the workflow, the board on screen, polling
// and the board choice.
#include "kanban/KanbanWorkspace.h"

#include "api/DashboardServer.h"
#include "api/kanban/KanbanDirectory.h"
#include "api/kanban/KanbanSnapshot.h"
#include "errors/CancelledError.h"
#include "kanban/KanbanMutationFailure.h"
#include "kanban/KanbanTextOrder.h"
#include "model/VoderiError.h"
#include "support/Attempt.h"
#include "support/DetachedTask.h"
#include "support/FailureMessage.h"
#include "support/OptionalText.h"
#include "text/UuidText.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The failure must not be null, since it is rethrown to learn its type; anything but a VoderiError
// gives false.
bool isServerStatus(const std::exception_ptr &failure, qint64 status)
{
    try {
        std::rethrow_exception(failure);
    } catch (const VoderiError &error) {
        return error.isServer(status);
    } catch (...) {
        return false;
    }
}

// Every assignee the board names: its list and the tasks' assignees.
QStringList namedAssignees(const KanbanSnapshot &snapshot)
{
    // Names may repeat here; readBoard removes the duplicates and sorts them.
    QStringList named = snapshot.assignees;
    for (const KanbanColumn &column : snapshot.columns) {
        for (const KanbanTask &task : column.tasks) {
            if (task.assignee)
                named.append(*task.assignee);
        }
    }
    return named;
}

// Waits for a read another caller started; this caller's cancellation only ends its own wait.
QCoro::Task<void> join(SharedTask<void> task, CancellationToken token)
{
    // A cancelled wait returns normally, so callers have to check their own token after awaiting
    // this.
    try {
        co_await task.wait(std::move(token));
    } catch (const CancelledError &) { }
}

} // namespace

// The preference key is built from m_client, not from the parameter, which has been moved from by
// then. This needs m_client to be initialised before m_preferenceKey.
KanbanWorkspace::KanbanWorkspace(
    std::shared_ptr<DashboardServer> client, std::shared_ptr<UserDefaults> defaults, bool isPreview, QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_isPreview(isPreview)
    , m_defaults(std::move(defaults))
    , m_preferenceKey(preferenceKey(m_client->connection().id))
{
    if (m_isPreview)
        loadPreviewSamples();
}

// Cancels the running reads. Coroutines that resume later notice the destruction through the
// lifetime token they copied before suspending.
KanbanWorkspace::~KanbanWorkspace()
{
    m_discovery.cancel();
    if (m_boardRead)
        m_boardRead->task.cancel();
}

QString KanbanWorkspace::preferenceKey(const QUuid &connectionID)
{
    return u"kanban.board."_s + uuidText(connectionID);
}

// Empty when no board is chosen, and also when the chosen id is not in the list.
std::optional<KanbanBoard> KanbanWorkspace::selectedBoard() const
{
    if (!m_selectedBoardID)
        return std::nullopt;
    for (const KanbanBoard &board : m_boards) {
        if (board.id == *m_selectedBoardID)
            return board;
    }
    return std::nullopt;
}

void KanbanWorkspace::refresh(bool explicitly)
{
    runDetached(refresh(explicitly, CancellationToken()));
}

// Reads the directory if needed, then the selected board. Callers share work already under way: a
// running directory read or a running read of the same board is joined, not started again.
QCoro::Task<void> KanbanWorkspace::refresh(bool explicitly, CancellationToken token)
{
    if (m_isPreview)
        co_return;
    // Copied to the coroutine's own frame, so it can still be tested after the workspace is gone.
    const CancellationToken alive = m_lifetime.token();
    co_await discoverBoards(explicitly, token);
    // The lifetime is tested first, because m_error is a member. An explicit refresh stops at an
    // error, which a successful board read would otherwise clear.
    if (alive.isCancelled() || (explicitly && m_error) || token.isCancelled())
        co_return;
    if (m_isUnavailable || !m_selectedBoardID)
        co_return;
    // A copy, since the selection can change while the read is waiting.
    const QString board = *m_selectedBoardID;
    if (m_boardRead && m_boardRead->board == board && !m_boardRead->task.isFinished()) {
        co_await join(m_boardRead->task, token);
        co_return;
    }
    // The board's name would not tell two successive reads of the same board apart; the id does.
    const QUuid id = QUuid::createUuid();
    setIsRefreshing(true);
    // A read that another one replaces runs on, uncancelled, and still applies its snapshot when
    // its board is on screen as it ends.
    const SharedTask<void> read = SharedTask<void>::start(
        [this, id, board](CancellationToken readToken) { return runBoardRead(id, board, readToken); });
    // A read can finish inside start(), before it is recorded below. runBoardRead then found no
    // matching id and left the refreshing state on, so it is ended here.
    if (read.isFinished()) {
        m_boardRead.reset();
        setIsRefreshing(false);
        co_return;
    }
    m_boardRead = BoardRead{id, board, read};
    co_await join(read, token);
}

QCoro::Task<void> KanbanWorkspace::runBoardRead(QUuid id, QString board, CancellationToken token)
{
    const CancellationToken alive = m_lifetime.token();
    co_await readBoard(board, token);
    // Only the read still recorded ends the refreshing state; a newer read or a cancellation owns it.
    if (!alive.isCancelled() && m_boardRead && m_boardRead->id == id) {
        m_boardRead.reset();
        setIsRefreshing(false);
    }
}

// Polling with boards already listed returns without a request, while an empty list is asked for
// again each time. An explicit refresh reads the directory unless it can join a read in progress.
QCoro::Task<void> KanbanWorkspace::discoverBoards(bool explicitly, CancellationToken token)
{
    if (m_isPreview)
        co_return;
    if (m_discovery.isValid() && !m_discovery.isFinished()) {
        co_await join(m_discovery, token);
        co_return;
    }
    if (!m_boards.isEmpty() && !explicitly)
        co_return;
    const CancellationToken alive = m_lifetime.token();
    const SharedTask<void> read
        = SharedTask<void>::start([this](CancellationToken readToken) { return readDirectory(readToken); });
    // Recorded before waiting, so callers that arrive meanwhile join this read. If only this
    // caller's wait is cancelled, the record stays for them.
    m_discovery = read;
    co_await join(read, token);
    // A read that ended is no longer joined, even while still recorded here.
    if (!alive.isCancelled() && m_discovery == read && read.isFinished())
        m_discovery = {};
}

QCoro::Task<void> KanbanWorkspace::readDirectory(CancellationToken token)
{
    // Either the read's own cancellation or the end of the workspace stops the requests.
    const CancellationSource linked = CancellationSource::linkedTo({token, m_lifetime.token()});
    const CancellationToken stop = linked.token();
    // The local pointer keeps the server object alive across the suspensions, even if the
    // workspace goes.
    const std::shared_ptr<DashboardServer> client = m_client;
    const Attempt<KanbanDirectory> directory = co_await attempt(client->kanbanBoards(stop));
    // After each wait this check comes before any member is touched.
    if (stop.isCancelled())
        co_return;
    if (directory.failure) {
        failDirectoryRead(directory.failure);
        co_return;
    }
    // Both documents are read before anything changes, so the boards, the board on screen and the
    // workflow change in one step.
    Attempt<KanbanWorkflow> workflow = co_await attempt(client->kanbanWorkflow(stop));
    if (stop.isCancelled())
        co_return;
    setBoards(directory.value->boards);
    setHasDirectory(true);
    // The board on screen goes before the stored choice, and that before the server's current
    // board.
    std::optional<QString> preferred = m_selectedBoardID;
    if (!preferred) {
        const QVariant stored = m_defaults->value(m_preferenceKey);
        if (stored.isValid())
            preferred = stored.toString();
    }
    // Needs the new list in place, because ids are looked up in m_boards.
    chooseBoard(preferred, directory.value->current);
    setIsUnavailable(false);
    if (!workflow.failure) {
        setError(std::nullopt);
        setWorkflow(std::move(*workflow.value));
    } else if (isServerStatus(workflow.failure, 404)) {
        // A plugin without the workflow endpoint works to the standard workflow.
        setError(std::nullopt);
        setWorkflow(KanbanWorkflow::standard());
    } else {
        // The board stays readable on the last workflow known, the standard one at first.
        failDirectoryRead(workflow.failure);
    }
}

// Cancellation changes nothing. A 404 marks the kanban as unavailable and leaves the error text
// alone; any other failure shows its message and takes the unavailable mark back.
void KanbanWorkspace::failDirectoryRead(const std::exception_ptr &failure)
{
    if (isCancellation(failure))
        return;
    if (isServerStatus(failure, 404)) {
        setIsUnavailable(true);
        return;
    }
    setIsUnavailable(false);
    setError(kanbanFailureMessage(failure));
}

// Takes the first candidate that is listed. If the preferred "a" is gone and the current "b" is
// listed, "b" is chosen; if neither is, the first board; with no boards, none.
void KanbanWorkspace::chooseBoard(const std::optional<QString> &preferred, const std::optional<QString> &current)
{
    const auto listed = [this](const std::optional<QString> &id) {
        return id && std::any_of(m_boards.cbegin(), m_boards.cend(), [&](const KanbanBoard &b) { return b.id == *id; });
    };
    std::optional<QString> choice;
    if (listed(preferred))
        choice = preferred;
    else if (listed(current))
        choice = current;
    else if (!m_boards.isEmpty())
        choice = m_boards.first().id;
    // An unchanged choice keeps its columns on screen and its read running.
    if (choice != m_selectedBoardID)
        showBoard(choice);
}

// The old columns go before the id changes, so whoever reacts to the new selection does not find
// the previous board's tasks. This starts no read; the next refresh fills the board.
void KanbanWorkspace::showBoard(std::optional<QString> boardID)
{
    cancelBoardRead();
    setColumns({});
    setHasSnapshot(false);
    setSelectedBoardID(std::move(boardID));
}

QCoro::Task<void> KanbanWorkspace::readBoard(QString board, CancellationToken token)
{
    const CancellationSource linked = CancellationSource::linkedTo({token, m_lifetime.token()});
    const CancellationToken stop = linked.token();
    const std::shared_ptr<DashboardServer> client = m_client;
    Attempt<KanbanSnapshot> snapshot = co_await attempt(client->kanbanBoard(board, stop));
    if (stop.isCancelled() || (snapshot.failure && isCancellation(snapshot.failure)))
        co_return;
    // The user may have switched boards during the request; a late snapshot or failure of the old
    // one is dropped.
    if (m_selectedBoardID != board)
        co_return;
    // A failed read leaves the last columns and assignees in place beside the message.
    if (snapshot.failure) {
        setError(kanbanFailureMessage(snapshot.failure));
        co_return;
    }
    // Collected before the next line moves the columns out of the snapshot.
    const QStringList assignees = distinctInCodePointOrder(namedAssignees(*snapshot.value));
    setColumns(std::move(snapshot.value->columns));
    setAssignees(assignees);
    setHasSnapshot(true);
    setError(std::nullopt);
}

// Refreshes at once, then after every pause until cancelled. A pause starts only when the refresh
// before it has ended or its wait was given up, so slow replies do not pile up. If the first
// refresh finds the kanban unavailable, polling ends.
QCoro::Task<void> KanbanWorkspace::poll(std::shared_ptr<Clock> clock, CancellationToken token)
{
    const CancellationToken alive = m_lifetime.token();
    // Sleeps end when the store goes too.
    const CancellationSource linked = CancellationSource::linkedTo({token, alive});
    co_await refresh(false, token);
    if (alive.isCancelled() || token.isCancelled() || m_isUnavailable)
        co_return;
    for (;;) {
        try {
            co_await clock->sleep(pollInterval, linked.token());
        } catch (const CancelledError &) {
            co_return;
        }
        // Checked again after the pause, since refresh() must not be called on a destroyed
        // workspace.
        if (alive.isCancelled() || token.isCancelled())
            co_return;
        co_await refresh(false, token);
        if (alive.isCancelled() || token.isCancelled())
            co_return;
    }
}

// Ids that are not listed and the board already shown are ignored. Only a choice made here is
// stored; one that chooseBoard falls back to is not.
void KanbanWorkspace::selectBoard(const QString &boardID)
{
    if (std::none_of(m_boards.cbegin(), m_boards.cend(), [&](const KanbanBoard &board) { return board.id == boardID; }))
        return;
    if (m_selectedBoardID == boardID)
        return;
    showBoard(boardID);
    // The message may belong to the board just left.
    setError(std::nullopt);
    if (!m_isPreview)
        m_defaults->setValue(m_preferenceKey, boardID);
}

void KanbanWorkspace::cancelBoardRead()
{
    if (m_boardRead)
        m_boardRead->task.cancel();
    // With the record gone, the cancelled read no longer matches in runBoardRead and cannot end
    // the refreshing state of a later read, so that state is ended here.
    m_boardRead.reset();
    setIsRefreshing(false);
}

// Failures reach the caller as exceptions and do not touch the workspace's error. The task and
// board are taken by value, because the coroutine can outlive the caller's arguments.
QCoro::Task<KanbanTaskDetail> KanbanWorkspace::taskDetail(KanbanTask task, QString board, CancellationToken token)
{
    if (m_isPreview)
        co_return previewDetail(task);
    const std::shared_ptr<DashboardServer> client = m_client;
    KanbanTaskDetail detail = co_await client->kanbanTask(task.id, board, std::move(token));
    co_return detail;
}

// Like the setters below, this stores the value before it emits, so slots read the new one, and
// stays silent when nothing changed.
void KanbanWorkspace::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

void KanbanWorkspace::setBoards(QList<KanbanBoard> boards)
{
    if (boards == m_boards)
        return;
    m_boards = std::move(boards);
    Q_EMIT boardsChanged();
}

void KanbanWorkspace::setSelectedBoardID(std::optional<QString> boardID)
{
    if (boardID == m_selectedBoardID)
        return;
    m_selectedBoardID = std::move(boardID);
    Q_EMIT selectedBoardIDChanged();
}

// A poll that brings back equal columns emits nothing, which spares the views an update.
void KanbanWorkspace::setColumns(QList<KanbanColumn> columns)
{
    if (columns == m_columns)
        return;
    m_columns = std::move(columns);
    Q_EMIT columnsChanged();
}

void KanbanWorkspace::setWorkflow(KanbanWorkflow workflow)
{
    if (workflow == m_workflow)
        return;
    m_workflow = std::move(workflow);
    Q_EMIT workflowChanged();
}

void KanbanWorkspace::setAssignees(QStringList assignees)
{
    if (assignees == m_assignees)
        return;
    m_assignees = std::move(assignees);
    Q_EMIT assigneesChanged();
}

void KanbanWorkspace::setIsRefreshing(bool refreshing)
{
    if (refreshing == m_isRefreshing)
        return;
    m_isRefreshing = refreshing;
    Q_EMIT isRefreshingChanged();
}

void KanbanWorkspace::setIsMutating(bool mutating)
{
    if (mutating == m_isMutating)
        return;
    m_isMutating = mutating;
    Q_EMIT isMutatingChanged();
}

void KanbanWorkspace::setHasSnapshot(bool hasSnapshot)
{
    if (hasSnapshot == m_hasSnapshot)
        return;
    m_hasSnapshot = hasSnapshot;
    Q_EMIT hasSnapshotChanged();
}

void KanbanWorkspace::setHasDirectory(bool hasDirectory)
{
    if (hasDirectory == m_hasDirectory)
        return;
    m_hasDirectory = hasDirectory;
    Q_EMIT hasDirectoryChanged();
}

void KanbanWorkspace::setIsUnavailable(bool unavailable)
{
    if (unavailable == m_isUnavailable)
        return;
    m_isUnavailable = unavailable;
    Q_EMIT isUnavailableChanged();
}

// Gives each board as a map with its id and name, in the order of the list.
QVariantList KanbanWorkspace::boardsValue() const
{
    QVariantList boards;
    for (const KanbanBoard &board : m_boards)
        boards.append(QVariantMap{{u"id"_s, board.id}, {u"name"_s, board.name}});
    return boards;
}

QVariant KanbanWorkspace::selectedBoardIDValue() const
{
    return optionalTextVariant(m_selectedBoardID);
}

QVariant KanbanWorkspace::errorValue() const
{
    return optionalTextVariant(m_error);
}

// A write through the property takes the same path as an internal one, so errorChanged is emitted
// only on a real change.
void KanbanWorkspace::setErrorValue(const QVariant &value)
{
    setError(optionalTextFrom(value));
}
