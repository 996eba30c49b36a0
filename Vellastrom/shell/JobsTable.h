#pragma once

#include "async/KeyedTask.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>

#include <optional>

class JobRowListModel;
class ServerWorkspace;
struct VoderiJob;

// The Jobs tab: the server's scheduled jobs of all bots, narrowed to one bot or to enabled jobs,
// one selected job for the inspector, and the load that runs while the pane is on screen (again
// when the server changes). Read-only: nothing here changes a job.
//
// The inspector follows the selection (opened by selecting, closed by clearing it) and can be
// toggled by hand; it looks the selected job up among all jobs, so a job that a filter hides
// stays in it. Until the pane's first load has ended the pane says it is loading rather than
// that there are no jobs.
class JobsTable : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_MOC_INCLUDE("shell/JobRowListModel.h")
    Q_MOC_INCLUDE("model/ServerWorkspace.h")
    Q_PROPERTY(ServerWorkspace *server READ server WRITE setServer NOTIFY serverChanged)
    // The selected row's id; empty when none.
    Q_PROPERTY(QString selection READ selection WRITE setSelection NOTIFY selectionChanged)
    // The profile id of the bot whose jobs are shown; empty for all bots.
    Q_PROPERTY(QString profileFilter READ profileFilter WRITE setProfileFilter NOTIFY profileFilterChanged)
    Q_PROPERTY(bool enabledOnly READ enabledOnly WRITE setEnabledOnly NOTIFY enabledOnlyChanged)
    Q_PROPERTY(bool showingDetails READ showingDetails WRITE setShowingDetails NOTIFY showingDetailsChanged)
    Q_PROPERTY(JobRowListModel *rows READ rows CONSTANT)
    // The selected job as the inspector shows it: name, schedule, nextRun and lastRun (texts,
    // empty when unknown), prompt, script, lastError (null when none); null without one.
    Q_PROPERTY(QVariant selectedJob READ selectedJobValue NOTIFY selectedJobChanged)
    Q_PROPERTY(bool isAwaitingFirstLoad READ isAwaitingFirstLoad NOTIFY isAwaitingFirstLoadChanged)

public:
    explicit JobsTable(QObject *parent = nullptr);
    ~JobsTable() override;

    ServerWorkspace *server() const { return m_server; }
    void setServer(ServerWorkspace *server);
    const QString &selection() const { return m_selection; }
    void setSelection(const QString &selection);
    const QString &profileFilter() const { return m_profileFilter; }
    void setProfileFilter(const QString &profileID);
    bool enabledOnly() const { return m_enabledOnly; }
    void setEnabledOnly(bool enabledOnly);
    bool showingDetails() const { return m_showingDetails; }
    void setShowingDetails(bool showing);
    JobRowListModel *rows() const { return m_rows; }
    std::optional<VoderiJob> selectedJob() const;
    bool isAwaitingFirstLoad() const { return m_isAwaitingFirstLoad; }

    // Selects the row `step` rows away from the selected one (the first row without one) and
    // returns its index; -1 without rows.
    Q_INVOKABLE int moveSelection(int step);

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void serverChanged();
    void selectionChanged();
    void profileFilterChanged();
    void enabledOnlyChanged();
    void showingDetailsChanged();
    void selectedJobChanged();
    void isAwaitingFirstLoadChanged();

private:
    void updateRows();
    void updateLoadKey();
    void updateAwaitingFirstLoad();
    QCoro::Task<void> load(QString connectionID, CancellationToken token);
    QVariant selectedJobValue() const;

    QPointer<ServerWorkspace> m_server;
    QString m_selection;
    QString m_profileFilter;
    bool m_enabledOnly = false;
    bool m_showingDetails = false;
    JobRowListModel *m_rows;
    bool m_onScreen = false;
    bool m_loadEnded = false;
    bool m_isAwaitingFirstLoad = true;
    QList<QMetaObject::Connection> m_serverConnections;
    KeyedTask<QString> m_load;
};
