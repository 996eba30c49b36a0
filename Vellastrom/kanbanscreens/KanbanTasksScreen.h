#pragma once

#include "async/KeyedTask.h"
#include "kanbanscreens/KanbanDragToken.h"
#include "kanbanscreens/KanbanEditorRequest.h"
#include "kanbanscreens/KanbanFilter.h"
#include "kanbanscreens/KanbanMoveRequest.h"
#include "kanbanscreens/KanbanStateRow.h"
#include "kanbanscreens/KanbanTaskSelection.h"
#include "model/AgentProfile.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>

class AppModel;
class KanbanCardListModel;
class KanbanLaneListModel;
class KanbanWorkspace;
class ServerWorkspace;

// The Tasks tab of one server: its kanban store's board narrowed by assignee and search into the
// lanes and cards the board shows, what is laid over the board, the header's menus, the drag and
// drop of cards between lanes, and the requests that present the task detail, the task editor and
// the move sheet. While the screen is on screen and its window active, the board is polled; the
// polling starts again, with a refresh at once, when the window's state or the board on screen
// changes. The screen changes nothing on the server itself.
class KanbanTasksScreen : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_MOC_INCLUDE("model/AppModel.h")
    Q_MOC_INCLUDE("model/ServerWorkspace.h")
    Q_MOC_INCLUDE("kanban/KanbanWorkspace.h")
    Q_MOC_INCLUDE("kanbanscreens/KanbanLaneListModel.h")
    Q_PROPERTY(AppModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(ServerWorkspace *server READ server WRITE setServer NOTIFY serverChanged)
    Q_PROPERTY(KanbanWorkspace *store READ store NOTIFY serverChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    // Null or undefined: every bot; the empty text: unassigned tasks; else a bot's id.
    Q_PROPERTY(
        QVariant assigneeFilter READ assigneeFilterValue WRITE setAssigneeFilterValue NOTIFY assigneeFilterChanged)
    Q_PROPERTY(bool sceneActive READ sceneActive WRITE setSceneActive NOTIFY sceneActiveChanged)
    Q_PROPERTY(KanbanLaneListModel *lanes READ lanes CONSTANT)
    Q_PROPERTY(KanbanStateRow::Value stateRow READ stateRow NOTIFY stateRowChanged)
    Q_PROPERTY(bool isFiltering READ isFiltering NOTIFY isFilteringChanged)
    // The board menu's label: the board on screen, else "Kanban".
    Q_PROPERTY(QString boardTitle READ boardTitle NOTIFY boardTitleChanged)
    Q_PROPERTY(bool canChooseBoard READ canChooseBoard NOTIFY canChooseBoardChanged)
    Q_PROPERTY(QString filterTitle READ filterTitle NOTIFY filterTitleChanged)
    // Maps with "value" (as assigneeFilter takes it), "title" and "key" (a name for the choice:
    // "all", "unassigned" or "bot." and the id).
    Q_PROPERTY(QVariantList filterChoices READ filterChoices NOTIFY filterChoicesChanged)
    // The key of the choice in force.
    Q_PROPERTY(QString filterKey READ filterKey NOTIFY assigneeFilterChanged)
    Q_PROPERTY(bool canCreateTask READ canCreateTask NOTIFY canCreateTaskChanged)
    // The format a dragged card's token travels under.
    Q_PROPERTY(QString dragType READ dragType CONSTANT)
    // The server's dashboard; empty when its address cannot be built.
    Q_PROPERTY(QString dashboardAddress READ dashboardAddress NOTIFY serverChanged)
    // Null, or the request a sheet shows.
    Q_PROPERTY(QVariant selectedTask READ selectedTaskValue WRITE setSelectedTaskValue NOTIFY selectedTaskChanged)
    Q_PROPERTY(QVariant editor READ editorValue WRITE setEditorValue NOTIFY editorChanged)
    Q_PROPERTY(QVariant move READ moveValue WRITE setMoveValue NOTIFY moveChanged)

public:
    explicit KanbanTasksScreen(QObject *parent = nullptr);
    ~KanbanTasksScreen() override;

    AppModel *model() const { return m_model; }
    void setModel(AppModel *model);
    ServerWorkspace *server() const { return m_server; }
    void setServer(ServerWorkspace *server);
    KanbanWorkspace *store() const;
    const QString &search() const { return m_filter.search; }
    void setSearch(const QString &search);
    const std::optional<QString> &assigneeFilter() const { return m_filter.assignee; }
    void setAssigneeFilter(std::optional<QString> assignee);
    bool sceneActive() const { return m_sceneActive; }
    void setSceneActive(bool active);
    KanbanLaneListModel *lanes() const { return m_lanes; }
    // The store's columns as the board shows them: every column, with the tasks that pass the
    // filter.
    const QList<KanbanColumn> &shownColumns() const { return m_shownColumns; }
    KanbanStateRow::Value stateRow() const { return m_stateRow; }
    bool isFiltering() const { return m_filter.isActive(); }
    QString boardTitle() const;
    bool canChooseBoard() const;
    QString filterTitle() const;
    QVariantList filterChoices() const;
    QString filterKey() const;
    bool canCreateTask() const;
    QString dragType() const { return QString::fromLatin1(KanbanDragToken::type); }
    QString dashboardAddress() const;
    const std::optional<KanbanTaskSelection> &selectedTask() const { return m_selectedTask; }
    const std::optional<KanbanEditorRequest> &editor() const { return m_editor; }
    const std::optional<KanbanMoveRequest> &move() const { return m_move; }

    // A shown task's detail, while a board is on screen.
    Q_INVOKABLE void open(const QString &taskID);
    // A move of a shown task to the status (or "archived"), while a board is on screen.
    Q_INVOKABLE void requestMove(const QString &taskID, const QString &status);
    // The task editor for a new task on the board on screen.
    Q_INVOKABLE void createTask();
    // The moves the card menu offers for a task in the status: maps with "id" and "label".
    Q_INVOKABLE QVariantList moveTargets(const QString &status) const;
    // The drag token of a shown task, as JSON text.
    Q_INVOKABLE QString dragToken(const QString &taskID) const;
    // Decides a drop of the payloads (JSON texts of drag tokens) on the lane; an accepted one asks
    // for the move. Returns whether the lane takes it.
    Q_INVOKABLE bool drop(const QStringList &payloads, const QString &laneID);
    // How fast the board scrolls, in points per second, while a drag is at `x` of its `width`.
    Q_INVOKABLE qreal edgeScrollSpeed(qreal x, qreal width) const;
    // An explicit refresh that runs to its end, on screen or not.
    Q_INVOKABLE void refresh();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void modelChanged();
    void serverChanged();
    void searchChanged();
    void assigneeFilterChanged();
    void sceneActiveChanged();
    void stateRowChanged();
    void isFilteringChanged();
    void boardTitleChanged();
    void canChooseBoardChanged();
    void filterTitleChanged();
    void filterChoicesChanged();
    void canCreateTaskChanged();
    void selectedTaskChanged();
    void editorChanged();
    void moveChanged();

private:
    // What the polling follows: the store, whether the window is active and the board on screen.
    struct Observation
    {
        QPointer<KanbanWorkspace> store;
        bool active = false;
        std::optional<QString> board;

        friend bool operator==(const Observation &, const Observation &) = default;
    };

    void updateBoard();
    void updateStateRow();
    void updatePolling();
    void boardChanged();
    QCoro::Task<void> poll(Observation observation, CancellationToken token);
    std::optional<KanbanTask> shownTask(const QString &taskID) const;
    QList<AgentProfile> profiles() const;
    void setSelectedTask(std::optional<KanbanTaskSelection> selection);
    void setEditor(std::optional<KanbanEditorRequest> request);
    void setMove(std::optional<KanbanMoveRequest> request);

    QVariant assigneeFilterValue() const;
    void setAssigneeFilterValue(const QVariant &value);
    QVariant selectedTaskValue() const;
    void setSelectedTaskValue(const QVariant &value);
    QVariant editorValue() const;
    void setEditorValue(const QVariant &value);
    QVariant moveValue() const;
    void setMoveValue(const QVariant &value);

    QPointer<AppModel> m_model;
    QPointer<ServerWorkspace> m_server;
    KanbanFilter m_filter;
    bool m_sceneActive = false;
    bool m_onScreen = false;
    KanbanLaneListModel *m_lanes;
    // One card list per lane position, kept while the screen lives.
    QList<KanbanCardListModel *> m_cardLists;
    QList<KanbanColumn> m_shownColumns;
    KanbanStateRow::Value m_stateRow = KanbanStateRow::None;
    std::optional<KanbanTaskSelection> m_selectedTask;
    std::optional<KanbanEditorRequest> m_editor;
    std::optional<KanbanMoveRequest> m_move;
    QList<QMetaObject::Connection> m_serverConnections;
    KeyedTask<Observation> m_polling;
};
