/*
 * Drives the kanban board: it filters the store's columns into lanes of cards, holds the requests
 * for the detail, editor and move sheets, and decides when the store is polled. The store is
 * always reached through the current server, and its signals lead to updateBoard(),
 * updateStateRow() or a repeated notification. updateBoard() fills m_shownColumns, which opening,
 * moving, dropping and the state row then read, so these see only tasks that pass the filter.
 * Polling depends on a key of store, scene activity and selected board, and gets none before
 * componentComplete().
 */
#include "kanbanscreens/KanbanTasksScreen.h"

#include "kanban/KanbanWorkspace.h"
#include "kanbanscreens/KanbanAssignees.h"
#include "kanbanscreens/KanbanCardListModel.h"
#include "kanbanscreens/KanbanDropLane.h"
#include "kanbanscreens/KanbanEdgeScroll.h"
#include "kanbanscreens/KanbanLaneListModel.h"
#include "kanbanscreens/KanbanStatus.h"
#include "model/AppModel.h"
#include "model/ServerWorkspace.h"
#include "support/DetachedTask.h"
#include "support/ModelConnections.h"
#include "support/OptionalText.h"
#include "support/SingleLineText.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

template <typename T> QVariant requestValue(const std::optional<T> &request)
{
    // A missing request becomes a variant holding nullptr, which QML reads as null; an empty
    // QVariant would arrive as undefined.
    return request ? QVariant::fromValue(*request) : QVariant::fromValue(nullptr);
}

// Anything but a request of that type (null, undefined) clears it.
template <typename T> std::optional<T> requestFrom(const QVariant &value)
{
    // The type has to match exactly. Without this test, value() would turn a foreign value into a
    // default-constructed request instead of none.
    if (value.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return value.value<T>();
}

// The name of a filter choice: "all", "unassigned", or "bot." and the bot's id.
QString filterKeyOf(const std::optional<QString> &assignee)
{
    if (!assignee)
        return u"all"_s;
    // The prefix keeps ids apart from the fixed names: a bot with the id "all" gets "bot.all", not
    // "all".
    return assignee->isEmpty() ? u"unassigned"_s : u"bot."_s + *assignee;
}

} // namespace

KanbanTasksScreen::KanbanTasksScreen(QObject *parent)
    : QObject(parent)
    , m_lanes(new KanbanLaneListModel(this))
    , m_polling([this](Observation observation, CancellationToken token) { return poll(observation, token); },
          logUnexpectedFailure)
{ }

KanbanTasksScreen::~KanbanTasksScreen() = default;

void KanbanTasksScreen::setModel(AppModel *model)
{
    if (model == m_model)
        return;
    // A poll that is already running keeps the clock it took at its start; the new model's clock
    // counts from the next run.
    m_model = model;
    Q_EMIT modelChanged();
}

void KanbanTasksScreen::setServer(ServerWorkspace *server)
{
    if (server == m_server)
        return;
    // The old server's connections go first, or its store would keep rebuilding the board of the
    // new one.
    disconnectAll(m_serverConnections);
    m_server = server;
    if (m_server) {
        KanbanWorkspace *kanban = m_server->kanban();
        // Bot names appear on the cards, in the filter's choices and in its title, so new profiles
        // refresh all three.
        const auto profilesChanged = [this] {
            updateBoard();
            Q_EMIT filterChoicesChanged();
            Q_EMIT filterTitleChanged();
        };
        m_serverConnections = {
            connect(kanban, &KanbanWorkspace::columnsChanged, this, &KanbanTasksScreen::updateBoard),
            connect(kanban, &KanbanWorkspace::workflowChanged, this, &KanbanTasksScreen::updateBoard),
            connect(kanban, &KanbanWorkspace::assigneesChanged, this, &KanbanTasksScreen::filterChoicesChanged),
            connect(kanban, &KanbanWorkspace::boardsChanged, this, &KanbanTasksScreen::boardTitleChanged),
            connect(kanban, &KanbanWorkspace::boardsChanged, this, &KanbanTasksScreen::canChooseBoardChanged),
            connect(kanban, &KanbanWorkspace::selectedBoardIDChanged, this, &KanbanTasksScreen::boardChanged),
            connect(kanban, &KanbanWorkspace::isMutatingChanged, this, &KanbanTasksScreen::canChooseBoardChanged),
            connect(kanban, &KanbanWorkspace::isMutatingChanged, this, &KanbanTasksScreen::canCreateTaskChanged),
            connect(kanban, &KanbanWorkspace::isUnavailableChanged, this, &KanbanTasksScreen::canCreateTaskChanged),
            connect(kanban, &KanbanWorkspace::isUnavailableChanged, this, &KanbanTasksScreen::updateStateRow),
            connect(kanban, &KanbanWorkspace::hasDirectoryChanged, this, &KanbanTasksScreen::updateStateRow),
            connect(kanban, &KanbanWorkspace::hasSnapshotChanged, this, &KanbanTasksScreen::updateStateRow),
            connect(kanban, &KanbanWorkspace::isRefreshingChanged, this, &KanbanTasksScreen::updateStateRow),
            connect(kanban, &KanbanWorkspace::errorChanged, this, &KanbanTasksScreen::updateStateRow),
            connect(m_server, &ServerWorkspace::profilesChanged, this, profilesChanged),
        };
    }
    // Everything derived from the server is announced for a null server too: updateBoard() then
    // empties the lanes and updatePolling() clears the key. m_server has to be set by now, since
    // store() and profiles() read it.
    Q_EMIT serverChanged();
    updateBoard();
    Q_EMIT boardTitleChanged();
    Q_EMIT canChooseBoardChanged();
    Q_EMIT filterChoicesChanged();
    Q_EMIT filterTitleChanged();
    Q_EMIT canCreateTaskChanged();
    updatePolling();
}

KanbanWorkspace *KanbanTasksScreen::store() const
{
    // Null without a server, so callers test the result; a non-null store in turn means that
    // m_server can be used.
    return m_server ? m_server->kanban() : nullptr;
}

void KanbanTasksScreen::setSearch(const QString &search)
{
    if (search == m_filter.search)
        return;
    // Read before the filter changes, so that isFilteringChanged is emitted only when the answer
    // flips and not for each typed letter.
    const bool wasFiltering = isFiltering();
    m_filter.search = search;
    Q_EMIT searchChanged();
    if (wasFiltering != isFiltering())
        Q_EMIT isFilteringChanged();
    updateBoard();
}

void KanbanTasksScreen::setAssigneeFilter(std::optional<QString> assignee)
{
    // No value means all bots and an empty text means unassigned. The two compare unequal, so
    // switching between them is a real change.
    if (assignee == m_filter.assignee)
        return;
    const bool wasFiltering = isFiltering();
    m_filter.assignee = std::move(assignee);
    // The choices stay as they are: a menu rebuilt while its choice is triggered stays open.
    Q_EMIT assigneeFilterChanged();
    Q_EMIT filterTitleChanged();
    if (wasFiltering != isFiltering())
        Q_EMIT isFilteringChanged();
    updateBoard();
}

void KanbanTasksScreen::setSceneActive(bool active)
{
    if (active == m_sceneActive)
        return;
    m_sceneActive = active;
    Q_EMIT sceneActiveChanged();
    updatePolling();
}

void KanbanTasksScreen::componentComplete()
{
    // QML calls this once the initial properties are set, so the first poll starts with the server
    // and scene state already in place rather than restarting for each binding.
    m_onScreen = true;
    updatePolling();
}

QString KanbanTasksScreen::boardTitle() const
{
    const KanbanWorkspace *kanban = store();
    const std::optional<KanbanBoard> board = kanban ? kanban->selectedBoard() : std::nullopt;
    return board ? singleLineText(board->name) : u"Kanban"_s;
}

bool KanbanTasksScreen::canChooseBoard() const
{
    const KanbanWorkspace *kanban = store();
    return kanban && !kanban->isMutating() && !kanban->boards().isEmpty();
}

QString KanbanTasksScreen::filterTitle() const
{
    if (!m_filter.assignee)
        return u"All bots"_s;
    if (m_filter.assignee->isEmpty())
        return u"Unassigned"_s;
    return KanbanAssignees::name(*m_filter.assignee, profiles());
}

QString KanbanTasksScreen::filterKey() const
{
    return filterKeyOf(m_filter.assignee);
}

QVariantList KanbanTasksScreen::filterChoices() const
{
    const auto choice = [](const std::optional<QString> &value, const QString &title) {
        return QVariantMap{
            {u"value"_s, optionalTextVariant(value)}, {u"title"_s, title}, {u"key"_s, filterKeyOf(value)}};
    };
    // QString() here is a value that happens to be empty, which filterKeyOf() names "unassigned";
    // only std::nullopt gives "all".
    QVariantList choices{choice(std::nullopt, u"All bots"_s), choice(QString(), u"Unassigned"_s)};
    const KanbanWorkspace *kanban = store();
    const QList<AgentProfile> bots = profiles();
    for (const QString &id : KanbanAssignees::filterChoices(bots, kanban ? kanban->assignees() : QStringList()))
        choices.append(choice(id, KanbanAssignees::name(id, bots)));
    return choices;
}

bool KanbanTasksScreen::canCreateTask() const
{
    const KanbanWorkspace *kanban = store();
    return kanban && kanban->selectedBoardID() && !kanban->isUnavailable() && !kanban->isMutating();
}

QString KanbanTasksScreen::dashboardAddress() const
{
    if (!m_server)
        return {};
    // An endpoint that cannot be built yields an empty address, so the exception does not travel
    // on to the caller.
    try {
        return m_server->connection().endpoint(QString()).toString();
    } catch (const std::exception &) {
        return {};
    }
}

void KanbanTasksScreen::open(const QString &taskID)
{
    const KanbanWorkspace *kanban = store();
    const std::optional<KanbanTask> task = shownTask(taskID);
    if (!kanban || !kanban->selectedBoardID() || !task)
        return;
    // The selection carries copies of the board id and the task, so it does not change when a
    // later poll replaces the columns.
    setSelectedTask(KanbanTaskSelection{*kanban->selectedBoardID(), *task});
}

void KanbanTasksScreen::requestMove(const QString &taskID, const QString &status)
{
    const KanbanWorkspace *kanban = store();
    const std::optional<KanbanTask> task = shownTask(taskID);
    if (!kanban || !kanban->selectedBoardID() || !task)
        return;
    // Only records the request; nothing is sent to the store here. The status is taken as given,
    // without a check against the workflow.
    setMove(KanbanMoveRequest{*kanban->selectedBoardID(), *task, status});
}

void KanbanTasksScreen::createTask()
{
    const KanbanWorkspace *kanban = store();
    if (!kanban || !kanban->selectedBoardID())
        return;
    // The missing task is what marks a creation: KanbanTaskEditorForm::save() edits when the
    // request has a task and creates when it has none.
    setEditor(KanbanEditorRequest{*kanban->selectedBoardID(), std::nullopt});
}

QVariantList KanbanTasksScreen::moveTargets(const QString &status) const
{
    QVariantList targets;
    if (const KanbanWorkspace *kanban = store()) {
        for (const KanbanWorkflow::Column &column : kanban->workflow().targets(status))
            targets.append(QVariantMap{{u"id"_s, column.id}, {u"label"_s, column.label}});
    }
    return targets;
}

QString KanbanTasksScreen::dragToken(const QString &taskID) const
{
    const KanbanWorkspace *kanban = store();
    if (!kanban)
        return {};
    // The server and board travel with the task id because drop() builds its lane from the same
    // two values. In both places a missing board is written as an empty id.
    const KanbanDragToken token{m_server->connection().id, kanban->selectedBoardID().value_or(QString()), taskID};
    return QString::fromUtf8(token.toJson());
}

qreal KanbanTasksScreen::edgeScrollSpeed(qreal x, qreal width) const
{
    return KanbanEdgeScroll::speed(x, width);
}

// True says that the drop was accepted, not that the task has moved, since requestMove() only sets
// a request for it.
bool KanbanTasksScreen::drop(const QStringList &payloads, const QString &laneID)
{
    const KanbanWorkspace *kanban = store();
    if (!kanban)
        return false;
    // A payload that does not read as a token never reaches the lane's rules.
    QList<KanbanDragToken> tokens;
    for (const QString &payload : payloads) {
        if (const std::optional<KanbanDragToken> token = KanbanDragToken::fromJson(payload.toUtf8()))
            tokens.append(*token);
    }
    const KanbanDropLane lane{laneID, m_server->connection().id, kanban->selectedBoardID().value_or(QString())};
    // The lane judges the tokens against the columns as filtered now, the same ones in which
    // requestMove() looks the task up again.
    const std::optional<KanbanTask> task = lane.taskToMove(tokens, m_shownColumns, kanban->workflow());
    if (!task)
        return false;
    requestMove(task->id, laneID);
    return true;
}

void KanbanTasksScreen::refresh()
{
    if (KanbanWorkspace *kanban = store())
        kanban->refresh(true);
}

// Rebuilds the lanes from the store, the filter and the profiles. It runs whenever one of these
// changes, and without a store it leaves no lanes.
void KanbanTasksScreen::updateBoard()
{
    const KanbanWorkspace *kanban = store();
    m_shownColumns = kanban ? m_filter.apply(kanban->columns()) : QList<KanbanColumn>();
    const QList<AgentProfile> bots = profiles();
    const QList<KanbanWorkflow::Column> workflow
        = kanban ? kanban->workflow().columns : QList<KanbanWorkflow::Column>();
    const QLocale locale;
    QList<KanbanLane> lanes;
    lanes.reserve(m_shownColumns.size());
    for (qsizetype index = 0; index < m_shownColumns.size(); ++index) {
        const KanbanColumn &column = m_shownColumns.at(index);
        // Card lists belong to positions, not to column ids, and are reused so that a lane keeps
        // its model across updates. The index grows by one, so it meets the size exactly at the
        // first missing list: with 3 lists and 5 columns, lists are added at 3 and 4. When columns
        // disappear, the surplus lists stay for later use, with no lane pointing to them.
        if (index == m_cardLists.size())
            m_cardLists.append(new KanbanCardListModel(this));
        QList<KanbanCardContent> cards;
        cards.reserve(column.tasks.size());
        for (const KanbanTask &task : column.tasks)
            cards.append(KanbanCardContent::of(task, bots));
        // Cards follow their task, so a poll redraws only the cards whose task changed.
        m_cardLists.at(index)->assignByKey(std::move(cards), [](const KanbanCardContent &card) { return card.taskID; });
        // The count covers the filtered tasks: if 3 of 12 pass the filter, the heading shows 3.
        // The locale formats it, so 1234 reads "1,234" in US English.
        lanes.append(KanbanLane{column.id, KanbanStatus::headingLabel(column.id, workflow),
            locale.toString(qint64(column.tasks.size())), m_cardLists.at(index)});
    }
    m_lanes->assign(std::move(lanes));
    // Has to follow the new m_shownColumns, because the state row depends on whether any task is
    // shown.
    updateStateRow();
}

void KanbanTasksScreen::updateStateRow()
{
    const KanbanWorkspace *kanban = store();
    KanbanStateRow::Value row = KanbanStateRow::None;
    if (kanban) {
        // Looks at the filtered columns, so a search that hides every task counts as showing none.
        const bool showsTasks = std::any_of(m_shownColumns.cbegin(), m_shownColumns.cend(),
            [](const KanbanColumn &column) { return !column.tasks.isEmpty(); });
        // The values are matched by position, so their order here has to follow the parameter type
        // of KanbanStateRow::of().
        row = KanbanStateRow::of({kanban->isUnavailable(), kanban->hasDirectory(), kanban->error().has_value(),
            kanban->selectedBoardID().has_value(), kanban->hasSnapshot(), kanban->isRefreshing(), showsTasks});
    }
    // Several store signals and each board update end up here, often with the same outcome; only a
    // different row is announced.
    if (row == m_stateRow)
        return;
    m_stateRow = row;
    Q_EMIT stateRowChanged();
}

void KanbanTasksScreen::boardChanged()
{
    Q_EMIT boardTitleChanged();
    Q_EMIT canCreateTaskChanged();
    updateStateRow();
    // Another board's sheets make no sense; the search and the filter stay.
    if (m_onScreen) {
        setSelectedTask(std::nullopt);
        setEditor(std::nullopt);
        setMove(std::nullopt);
    }
    // The selected board is part of the polling key, so the key has to be renewed for the new
    // board.
    updatePolling();
}

void KanbanTasksScreen::updatePolling()
{
    KanbanWorkspace *kanban = store();
    if (!m_onScreen || !kanban) {
        m_polling.setKey(std::nullopt);
        return;
    }
    // An inactive scene still gets a key, only a different one, and poll() returns at once for it.
    // Becoming active changes the key again, which lets polling resume.
    m_polling.setKey(Observation{kanban, m_sceneActive, kanban->selectedBoardID()});
}

// The observation is taken by value, so the coroutine has its own copy while it is suspended and
// does not depend on the key that started it.
QCoro::Task<void> KanbanTasksScreen::poll(Observation observation, CancellationToken token)
{
    if (!observation.active || !observation.store)
        co_return;
    // The local shared pointer keeps the clock alive for the whole poll, even if the model is
    // replaced meanwhile. Without a model the system clock is used.
    const std::shared_ptr<Clock> clock = m_model ? m_model->clock() : Clock::system();
    co_await observation.store->poll(clock, std::move(token));
}

// Searches the filtered columns and returns a copy, so a task hidden by the search or the bot
// filter is not found and cannot be opened or moved from here.
std::optional<KanbanTask> KanbanTasksScreen::shownTask(const QString &taskID) const
{
    for (const KanbanColumn &column : m_shownColumns) {
        for (const KanbanTask &task : column.tasks) {
            if (task.id == taskID)
                return task;
        }
    }
    return std::nullopt;
}

QList<AgentProfile> KanbanTasksScreen::profiles() const
{
    return m_server ? m_server->profiles() : QList<AgentProfile>();
}

void KanbanTasksScreen::setSelectedTask(std::optional<KanbanTaskSelection> selection)
{
    // Board and task are compared together, so a task with the same id on another board counts as
    // a new selection.
    if (selection == m_selectedTask)
        return;
    m_selectedTask = std::move(selection);
    Q_EMIT selectedTaskChanged();
}

void KanbanTasksScreen::setEditor(std::optional<KanbanEditorRequest> request)
{
    if (request == m_editor)
        return;
    m_editor = std::move(request);
    Q_EMIT editorChanged();
}

void KanbanTasksScreen::setMove(std::optional<KanbanMoveRequest> request)
{
    if (request == m_move)
        return;
    m_move = std::move(request);
    Q_EMIT moveChanged();
}

QVariant KanbanTasksScreen::assigneeFilterValue() const
{
    // Goes through the optional conversion because value_or(QString()) would merge "all bots" with
    // "unassigned".
    return optionalTextVariant(m_filter.assignee);
}

void KanbanTasksScreen::setAssigneeFilterValue(const QVariant &value)
{
    setAssigneeFilter(optionalTextFrom(value));
}

QVariant KanbanTasksScreen::selectedTaskValue() const
{
    return requestValue(m_selectedTask);
}

void KanbanTasksScreen::setSelectedTaskValue(const QVariant &value)
{
    setSelectedTask(requestFrom<KanbanTaskSelection>(value));
}

QVariant KanbanTasksScreen::editorValue() const
{
    return requestValue(m_editor);
}

void KanbanTasksScreen::setEditorValue(const QVariant &value)
{
    setEditor(requestFrom<KanbanEditorRequest>(value));
}

QVariant KanbanTasksScreen::moveValue() const
{
    return requestValue(m_move);
}

void KanbanTasksScreen::setMoveValue(const QVariant &value)
{
    // A value of another request type clears the move as well: writing a KanbanEditorRequest here
    // leaves no move request.
    setMove(requestFrom<KanbanMoveRequest>(value));
}
