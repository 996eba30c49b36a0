#pragma once

#include "async/SharedTask.h"
#include "defaults/UserDefaults.h"

#include <QObject>
#include <QQmlEngine>

#include <memory>

class DashboardServer;

// The kanban board of one connection. In preview mode it sends nothing. It holds no board yet;
// what it offers is what retiring its server workspace needs: the running board discovery and
// the running board read, both cancellable.
class KanbanWorkspace : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A kanban workspace belongs to its server workspace.")
    Q_PROPERTY(bool isPreview READ isPreview CONSTANT)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)

public:
    KanbanWorkspace(std::shared_ptr<DashboardServer> client, std::shared_ptr<UserDefaults> defaults, bool isPreview,
        QObject *parent = nullptr);

    bool isPreview() const { return m_isPreview; }
    bool isRefreshing() const { return m_isRefreshing; }
    // The running board discovery; invalid when none runs.
    const SharedTask<void> &discovery() const { return m_discovery; }
    // Cancels and clears the running board read, and the refreshing flag.
    void cancelBoardRead();

Q_SIGNALS:
    void isRefreshingChanged();

private:
    std::shared_ptr<DashboardServer> m_client;
    std::shared_ptr<UserDefaults> m_defaults;
    bool m_isPreview;
    bool m_isRefreshing = false;
    SharedTask<void> m_discovery;
    SharedTask<void> m_boardRead;
};
