/*
 * Runs the refresh passes behind the bots overview in a KeyedTask whose key is the server's
 * connection id while isActive() holds, and no key otherwise. The setters of model, server and
 * scene, the model's tab signal and the server's chat path signal all lead to update(), which
 * works the key out again. run() is the loop behind that key: it works on its own copies of the
 * server and clock, so a setter called during a pass does not change what that pass uses.
 */
#include "lifecycle/BotOverviewRefresh.h"

#include "async/Clock.h"
#include "model/AppModel.h"
#include "model/ServerWorkspace.h"
#include "text/UuidText.h"

namespace {

void reportOverviewFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        qWarning("Vellastrom: the bots overview refresh failed: %s", error.what());
    }
}

} // namespace

BotOverviewRefresh::BotOverviewRefresh(QObject *parent)
    : QObject(parent)
    , m_clock(Clock::system())
    , m_loop([this](QString key, CancellationToken token) { return run(key, token); }, reportOverviewFailure)
{ }

BotOverviewRefresh::~BotOverviewRefresh() = default;

void BotOverviewRefresh::setModel(AppModel *model)
{
    if (model == m_model)
        return;
    disconnect(m_tabConnection);
    m_model = model;
    if (m_model)
        m_tabConnection = connect(m_model, &AppModel::tabChanged, this, &BotOverviewRefresh::update);
    Q_EMIT modelChanged();
    update();
}

void BotOverviewRefresh::setServer(ServerWorkspace *server)
{
    if (server == m_server)
        return;
    // The old server would otherwise go on calling update() for chat paths that no longer matter
    // here.
    disconnect(m_pathConnection);
    m_server = server;
    if (m_server)
        m_pathConnection = connect(m_server, &ServerWorkspace::botChatPathChanged, this, &BotOverviewRefresh::update);
    Q_EMIT serverChanged();
    update();
}

void BotOverviewRefresh::setSceneActive(bool active)
{
    if (active == m_sceneActive)
        return;
    m_sceneActive = active;
    Q_EMIT sceneActiveChanged();
    update();
}

void BotOverviewRefresh::setClock(std::shared_ptr<Clock> clock)
{
    m_clock = std::move(clock);
}

bool BotOverviewRefresh::isActive() const
{
    return m_sceneActive && m_model && m_model->tab() == AppTab::bots && m_server && m_server->botChatPath().isEmpty();
}

void BotOverviewRefresh::update()
{
    const bool active = isActive();
    // Another server while active starts over too: the key names the server.
    m_loop.setKey(active ? std::optional(uuidText(m_server->connection().id)) : std::nullopt);
    // Going from one active server to another changes the key but not this flag, so the loop
    // starts over with no isActiveChanged.
    if (active != m_wasActive) {
        m_wasActive = active;
        Q_EMIT isActiveChanged();
    }
}

QCoro::Task<void> BotOverviewRefresh::run(QString, CancellationToken token)
{
    const QPointer<ServerWorkspace> server = m_server;
    const std::shared_ptr<Clock> clock = m_clock;
    bool quiet = false;
    // A pass that has begun runs to its end; the sleep after it ends the run once cancelled.
    while (server && !token.isCancelled()) {
        co_await server->refreshProfiles(quiet, token);
        // The server may have been deleted during the wait, which leaves the QPointer null.
        if (!server)
            co_return;
        co_await server->refreshBotChatPreviews(token);
        quiet = true;
        if (token.isCancelled())
            co_return;
        co_await clock->sleep(interval, token);
    }
}
