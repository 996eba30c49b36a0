#include "kanbanscreens/KanbanServerProfiles.h"

#include "model/ServerWorkspace.h"

QMetaObject::Connection followServerProfiles(
    ServerWorkspace *server, QObject *context, const std::function<void(QList<AgentProfile>)> &apply)
{
    apply(server ? server->profiles() : QList<AgentProfile>());
    if (!server)
        return {};
    // The connection goes with the server, so the pointer is never read after it.
    return QObject::connect(
        server, &ServerWorkspace::profilesChanged, context, [server, apply] { apply(server->profiles()); });
}
