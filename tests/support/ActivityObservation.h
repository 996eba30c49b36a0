#pragma once

#include "Outcome.h"
#include "RunTask.h"
#include "api/VoderiClient.h"

#include <memory>

// A running observation of a chat's activity that keeps every snapshot. It is ended, at the
// latest, when it goes out of scope.
class ActivityObservation
{
public:
    explicit ActivityObservation(const VoderiClient &client, const QString &sessionID = QStringLiteral("s1"))
        : m_task(client.observeActivity(
            sessionID, [snapshots = m_snapshots](SessionActivity activity) { return collect(snapshots, activity); },
            m_cancel.token()))
    { }
    ActivityObservation(const ActivityObservation &) = delete;
    ActivityObservation &operator=(const ActivityObservation &) = delete;

    ~ActivityObservation()
    {
        m_cancel.cancel();
        try {
            m_task.result();
        } catch (...) {
            // Its outcome was of interest only to the test that asked.
        }
    }

    // Waits until the observation has reported `count` snapshots in all.
    bool waitFor(int count)
    {
        spinUntil([&] { return m_snapshots->size() >= count || m_task.isDone(); });
        return m_snapshots->size() >= count;
    }

    const QList<SessionActivity> &snapshots() const { return *m_snapshots; }
    void cancel() { m_cancel.cancel(); }
    QString outcome() { return outcomeOf(m_task); }

private:
    static QCoro::Task<void> collect(std::shared_ptr<QList<SessionActivity>> snapshots, SessionActivity activity)
    {
        snapshots->append(std::move(activity));
        co_return;
    }

    CancellationSource m_cancel;
    std::shared_ptr<QList<SessionActivity>> m_snapshots = std::make_shared<QList<SessionActivity>>();
    StartedTask<void> m_task;
};
