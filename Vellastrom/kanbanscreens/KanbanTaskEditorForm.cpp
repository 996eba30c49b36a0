/*
 * Holds the draft of a task being created or edited and submits it as one change to the kanban
 * store. Each field setter copies the draft, changes one field and goes through setDraft(), which
 * alone compares and signals. The picker's rows are recomputed on demand from the profiles, the
 * store's assignees and the draft's assignee, so a change to one of these emits pickerRowsChanged.
 * The request and the store have to be set before prepare(), which acts only once; confirm() then
 * runs save() as a detached coroutine.
 */
#include "kanbanscreens/KanbanTaskEditorForm.h"

#include "kanban/KanbanWorkspace.h"
#include "kanbanscreens/KanbanAssignees.h"
#include "kanbanscreens/KanbanServerProfiles.h"
#include "model/ServerWorkspace.h"
#include "support/DetachedTask.h"
#include "support/ModelConnections.h"

#include <QLocale>

using namespace Qt::StringLiterals;

KanbanTaskEditorForm::KanbanTaskEditorForm(QObject *parent)
    : QObject(parent)
{ }

KanbanTaskEditorForm::~KanbanTaskEditorForm() = default;

void KanbanTaskEditorForm::setStore(KanbanWorkspace *store)
{
    if (store == m_store)
        return;
    // The former store is disconnected before it is replaced, or its changes would still be
    // signalled as this form's.
    disconnectAll(m_storeConnections);
    m_store = store;
    if (m_store) {
        m_storeConnections = {
            connect(m_store, &KanbanWorkspace::assigneesChanged, this, &KanbanTaskEditorForm::pickerRowsChanged),
            connect(m_store, &KanbanWorkspace::isMutatingChanged, this, &KanbanTaskEditorForm::canConfirmChanged),
        };
    }
    Q_EMIT storeChanged();
    Q_EMIT pickerRowsChanged();
    Q_EMIT canConfirmChanged();
}

// Leaves the draft alone; only prepare() copies the request's task into it.
void KanbanTaskEditorForm::setRequest(const KanbanEditorRequest &request)
{
    if (request == m_request)
        return;
    m_request = request;
    Q_EMIT requestChanged();
}

ServerWorkspace *KanbanTaskEditorForm::server() const
{
    return m_server;
}

void KanbanTaskEditorForm::setServer(ServerWorkspace *server)
{
    if (server == m_server)
        return;
    // The member holds a single connection, so the old one is cut before it is overwritten;
    // otherwise the former server could go on replacing the profiles.
    disconnect(m_profilesConnection);
    m_server = server;
    Q_EMIT serverChanged();
    m_profilesConnection = followServerProfiles(
        m_server, this, [this](QList<AgentProfile> profiles) { setProfiles(std::move(profiles)); });
}

void KanbanTaskEditorForm::setProfiles(QList<AgentProfile> profiles)
{
    m_profiles = std::move(profiles);
    Q_EMIT pickerRowsChanged();
}

void KanbanTaskEditorForm::setDraft(const KanbanTaskDraft &draft)
{
    if (draft == m_draft)
        return;
    // Compared before m_draft is overwritten. Typing a title or body thus leaves the picker's rows
    // unannounced.
    const bool assigneeChanged = draft.assignee != m_draft.assignee;
    m_draft = draft;
    Q_EMIT draftChanged();
    Q_EMIT canConfirmChanged();
    if (assigneeChanged)
        Q_EMIT pickerRowsChanged();
}

void KanbanTaskEditorForm::setTitle(const QString &title)
{
    KanbanTaskDraft draft = m_draft;
    draft.title = title;
    setDraft(draft);
}

void KanbanTaskEditorForm::setBody(const QString &body)
{
    KanbanTaskDraft draft = m_draft;
    draft.body = body;
    setDraft(draft);
}

void KanbanTaskEditorForm::setAssignee(const QString &assignee)
{
    KanbanTaskDraft draft = m_draft;
    draft.assignee = assignee;
    setDraft(draft);
}

void KanbanTaskEditorForm::setPriority(qint64 priority)
{
    KanbanTaskDraft draft = m_draft;
    draft.priority = priority;
    setDraft(draft);
}

QString KanbanTaskEditorForm::priorityText() const
{
    return QLocale().toString(m_draft.priority);
}

QString KanbanTaskEditorForm::heading() const
{
    return m_request.isNew() ? u"New task"_s : u"Edit task"_s;
}

QString KanbanTaskEditorForm::confirmTitle() const
{
    return m_request.isNew() ? u"Create"_s : u"Save"_s;
}

QStringList KanbanTaskEditorForm::pickerIDs() const
{
    const QStringList assignees = m_store ? m_store->assignees() : QStringList();
    return QStringList{QString()} + KanbanAssignees::pickerChoices(m_profiles, assignees, m_draft.assignee);
}

QVariantList KanbanTaskEditorForm::pickerRows() const
{
    QVariantList rows;
    for (const QString &id : pickerIDs()) {
        const QString name = id.isEmpty() ? u"Unassigned"_s : KanbanAssignees::name(id, m_profiles);
        rows.append(QVariantMap{{u"id"_s, id}, {u"name"_s, name}});
    }
    return rows;
}

// An exact match by id: with the ids "", "a" and "b", assignee "b" gives 2 and nobody gives 0. An
// id that is not listed gives -1.
int KanbanTaskEditorForm::assigneeRow() const
{
    return int(pickerIDs().indexOf(m_draft.assignee));
}

void KanbanTaskEditorForm::chooseRow(int row)
{
    const QStringList ids = pickerIDs();
    // A row outside the list, such as -1 for no selection, leaves the assignee as it is.
    if (row >= 0 && row < ids.size())
        setAssignee(ids.at(row));
}

bool KanbanTaskEditorForm::canConfirm() const
{
    return m_store && !m_store->isMutating() && m_draft.isValid();
}

void KanbanTaskEditorForm::prepare()
{
    if (m_prepared)
        return;
    // Set even when there is no store or task yet, so a later call does not catch up on them.
    m_prepared = true;
    if (m_store)
        m_store->setError(std::nullopt);
    if (const std::optional<KanbanTask> &task = m_request.task)
        setDraft(KanbanTaskDraft{task->title, task->body, task->assignee.value_or(QString()), task->priority});
}

void KanbanTaskEditorForm::confirm()
{
    runDetached(confirmSave());
}

QCoro::Task<void> KanbanTaskEditorForm::confirmSave()
{
    // Taken before the co_await because the form may be destroyed while the store works;
    // afterwards the token is checked before `this` is used.
    const CancellationToken alive = m_lifetime.token();
    const bool saved = co_await save();
    // The local variable hides the signal of the same name, hence `this->`.
    if (saved && !alive.isCancelled())
        Q_EMIT this->saved();
}

QCoro::Task<bool> KanbanTaskEditorForm::save()
{
    const QPointer<KanbanWorkspace> store = m_store;
    if (!store || !m_draft.isValid())
        co_return false;
    // Tracked in both modes; only a creation sends it.
    const QUuid key = m_creationKey.submit(m_draft);
    // The operation works on copies, so edits made while it runs do not alter what was submitted,
    // and nothing after the co_await touches the form.
    const KanbanTaskDraft draft = m_draft;
    const KanbanEditorRequest request = m_request;
    // Built before the co_await: g++ 12 destroys a closure made inside one twice.
    KanbanWorkspace::Operation operation = [store, request, draft, key] {
        return request.task ? store->editTask(*request.task, request.board, draft)
                            : store->createTask(draft, request.board, key);
    };
    const bool saved = co_await store->mutate(request.board, std::move(operation));
    co_return saved;
}
