#include "kanban/KanbanWorkspace.h"

KanbanWorkspace::KanbanWorkspace(
    std::shared_ptr<DashboardServer> client, std::shared_ptr<UserDefaults> defaults, bool isPreview, QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_defaults(std::move(defaults))
    , m_isPreview(isPreview)
{ }

void KanbanWorkspace::cancelBoardRead()
{
    m_boardRead.cancel();
    m_boardRead = {};
    if (m_isRefreshing) {
        m_isRefreshing = false;
        Q_EMIT isRefreshingChanged();
    }
}
