#pragma once

#include "async/LifetimeGuard.h"
#include "kanbanscreens/KanbanMoveRequest.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

class KanbanWorkspace;

// The move sheet's form: the move of one task to a status or to the archive, with the note that a
// move to "blocked" or "done" needs, confirmed through the kanban store.
class KanbanMoveForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("kanban/KanbanWorkspace.h")
    Q_PROPERTY(KanbanWorkspace *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(KanbanMoveRequest request READ request WRITE setRequest NOTIFY requestChanged)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY noteChanged)
    // "Archive task" or "Move task".
    Q_PROPERTY(QString title READ title NOTIFY requestChanged)
    Q_PROPERTY(bool isArchive READ isArchive NOTIFY requestChanged)
    // The task's title, as much of it as the sheet's few headline lines can show.
    Q_PROPERTY(QString headline READ headline NOTIFY requestChanged)
    // The target status's label in the store's workflow.
    Q_PROPERTY(QString targetLabel READ targetLabel NOTIFY targetLabelChanged)
    // What the move sets off; empty when nothing.
    Q_PROPERTY(QString footer READ footer NOTIFY requestChanged)
    // The question the note answers; empty when the move takes no note.
    Q_PROPERTY(QString noteHeader READ noteHeader NOTIFY requestChanged)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY canConfirmChanged)

public:
    explicit KanbanMoveForm(QObject *parent = nullptr);
    ~KanbanMoveForm() override;

    KanbanWorkspace *store() const { return m_store; }
    void setStore(KanbanWorkspace *store);
    const KanbanMoveRequest &request() const { return m_request; }
    void setRequest(const KanbanMoveRequest &request);
    const QString &note() const { return m_note; }
    void setNote(const QString &note);

    QString title() const;
    QString headline() const;
    bool isArchive() const;
    QString targetLabel() const;
    QString footer() const;
    QString noteHeader() const;
    bool canConfirm() const;

    // Moves the task unless the workflow no longer allows it (then nothing happens); moved() tells
    // that the store carried the move out.
    Q_INVOKABLE void confirm();
    QCoro::Task<bool> move();

Q_SIGNALS:
    void storeChanged();
    void requestChanged();
    void noteChanged();
    void targetLabelChanged();
    void canConfirmChanged();
    void moved();

private:
    bool takesNote() const;
    QCoro::Task<void> confirmMove();

    QPointer<KanbanWorkspace> m_store;
    QList<QMetaObject::Connection> m_storeConnections;
    KanbanMoveRequest m_request;
    QString m_note;
    LifetimeGuard m_lifetime;
};
