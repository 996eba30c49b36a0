// Preview mode: a demo connection with sample bots, chats and jobs, held in memory only.
#include "model/AppModel.h"

#include "model/PreviewSamples.h"
#include "model/ServerWorkspace.h"

using namespace Qt::StringLiterals;

void AppModel::enterPreview()
{
    for (ServerWorkspace *server : std::as_const(m_servers))
        retireServer(server);
    // A load of the saved connections that is still reading the keyring is dropped.
    ++m_loadGeneration;
    setLoadingConnections(false);
    setPreview(true);
    const ServerConnection demo = PreviewSamples::connection(u"Preview server"_s);
    setConnections({demo});
    setSelectedConnectionID(demo.id);
    setServers({{demo.id, ServerWorkspace::preview(demo, m_defaults, this)}});
}

void AppModel::exitPreview()
{
    for (ServerWorkspace *server : std::as_const(m_servers))
        retireServer(server);
    setServers({});
    setConnections({});
    setPreview(false);
    load();
}
