#pragma once

#include "api/kanban/KanbanTaskDraft.h"
#include "async/LifetimeGuard.h"
#include "kanbanscreens/KanbanCreationKey.h"
#include "kanbanscreens/KanbanEditorRequest.h"
#include "model/AgentProfile.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

class KanbanWorkspace;
class ServerWorkspace;

// The task editor's form: the draft of a new task or of a change to one, the bots it can be
// assigned to, and its submission through the kanban store with the creation's idempotency key.
class KanbanTaskEditorForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("kanban/KanbanWorkspace.h")
    Q_MOC_INCLUDE("model/ServerWorkspace.h")
    Q_PROPERTY(KanbanWorkspace *store READ store WRITE setStore NOTIFY storeChanged)
    // Names the bots by the server's profiles.
    Q_PROPERTY(ServerWorkspace *server READ server WRITE setServer NOTIFY serverChanged)
    Q_PROPERTY(KanbanEditorRequest request READ request WRITE setRequest NOTIFY requestChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY draftChanged)
    Q_PROPERTY(QString body READ body WRITE setBody NOTIFY draftChanged)
    // The empty text for nobody.
    Q_PROPERTY(QString assignee READ assignee WRITE setAssignee NOTIFY draftChanged)
    Q_PROPERTY(qint64 priority READ priority WRITE setPriority NOTIFY draftChanged)
    // The priority in the user's locale.
    Q_PROPERTY(QString priorityText READ priorityText NOTIFY draftChanged)
    // "New task" or "Edit task".
    Q_PROPERTY(QString heading READ heading NOTIFY requestChanged)
    // "Create" or "Save".
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY requestChanged)
    // Maps with "id" and "name": "Unassigned" first, then pickerChoices().
    Q_PROPERTY(QVariantList pickerRows READ pickerRows NOTIFY pickerRowsChanged)
    // The row of pickerRows that holds the draft's assignee.
    Q_PROPERTY(int assigneeRow READ assigneeRow NOTIFY pickerRowsChanged)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY canConfirmChanged)

public:
    explicit KanbanTaskEditorForm(QObject *parent = nullptr);
    ~KanbanTaskEditorForm() override;

    KanbanWorkspace *store() const { return m_store; }
    void setStore(KanbanWorkspace *store);
    const KanbanEditorRequest &request() const { return m_request; }
    void setRequest(const KanbanEditorRequest &request);
    ServerWorkspace *server() const;
    void setServer(ServerWorkspace *server);
    void setProfiles(QList<AgentProfile> profiles);

    const KanbanTaskDraft &draft() const { return m_draft; }
    void setDraft(const KanbanTaskDraft &draft);
    const QString &title() const { return m_draft.title; }
    void setTitle(const QString &title);
    const QString &body() const { return m_draft.body; }
    void setBody(const QString &body);
    const QString &assignee() const { return m_draft.assignee; }
    void setAssignee(const QString &assignee);
    qint64 priority() const { return m_draft.priority; }
    void setPriority(qint64 priority);
    QString priorityText() const;

    QString heading() const;
    QString confirmTitle() const;
    QVariantList pickerRows() const;
    int assigneeRow() const;
    // Assigns the draft to the bot of that row of pickerRows.
    Q_INVOKABLE void chooseRow(int row);
    bool canConfirm() const;
    // The key the next creation of an unchanged draft sends.
    const QUuid &creationKey() const { return m_creationKey.current(); }

    // When first shown: clears the store's error and, for a change, starts from the task's fields.
    // Later calls change nothing, so the user's edits survive.
    Q_INVOKABLE void prepare();
    // Submits the draft; saved() tells that the store carried it out.
    Q_INVOKABLE void confirm();
    QCoro::Task<bool> save();

Q_SIGNALS:
    void storeChanged();
    void serverChanged();
    void requestChanged();
    void draftChanged();
    void pickerRowsChanged();
    void canConfirmChanged();
    void saved();

private:
    // "" for "Unassigned", then pickerChoices().
    QStringList pickerIDs() const;
    QCoro::Task<void> confirmSave();

    QPointer<KanbanWorkspace> m_store;
    QList<QMetaObject::Connection> m_storeConnections;
    KanbanEditorRequest m_request;
    QPointer<ServerWorkspace> m_server;
    QMetaObject::Connection m_profilesConnection;
    QList<AgentProfile> m_profiles;
    KanbanTaskDraft m_draft;
    bool m_prepared = false;
    KanbanCreationKey m_creationKey;
    LifetimeGuard m_lifetime;
};
