/*
 * Drives the companion refresh loop through a KeyedTask. Server, scene activity and push device
 * token make up the key, so their setters call updateKey(); model and enabled lie outside it, so
 * theirs restart the loop outright. Each run checks its conditions once at the start, awaits the
 * push step if one is set, then alternates a companion pass with a sleep until it is cancelled or
 * the model is gone.
 */
#include "lifecycle/CompanionLifecycle.h"

#include "async/Clock.h"
#include "model/AppModel.h"
#include "model/ServerWorkspace.h"
#include "text/UuidText.h"

using namespace Qt::StringLiterals;

namespace {

void reportCompanionFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        qWarning("Vellastrom: the companion refresh loop failed: %s", error.what());
    }
}

} // namespace

CompanionLifecycle::CompanionLifecycle(QObject *parent)
    : QObject(parent)
    , m_clock(Clock::system())
    , m_loop([this](QString key, CancellationToken token) { return run(key, token); }, reportCompanionFailure)
{ }

CompanionLifecycle::~CompanionLifecycle() = default;

void CompanionLifecycle::setModel(AppModel *model)
{
    if (model == m_model)
        return;
    m_model = model;
    Q_EMIT modelChanged();
    m_loop.restart();
}

void CompanionLifecycle::setServer(ServerWorkspace *server)
{
    if (server == m_server)
        return;
    m_server = server;
    Q_EMIT serverChanged();
    updateKey();
}

void CompanionLifecycle::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    Q_EMIT enabledChanged();
    // The key does not hold this flag: updateKey() would pass on an unchanged key and give run()
    // no reason to look at the flag again.
    m_loop.restart();
}

void CompanionLifecycle::setSceneActive(bool active)
{
    if (active == m_sceneActive)
        return;
    m_sceneActive = active;
    Q_EMIT sceneActiveChanged();
    updateKey();
}

void CompanionLifecycle::setPushDeviceToken(const QString &token)
{
    if (token == m_pushDeviceToken)
        return;
    m_pushDeviceToken = token;
    Q_EMIT pushDeviceTokenChanged();
    updateKey();
}

void CompanionLifecycle::setPushRefresh(PushRefresh refresh)
{
    m_pushRefresh = std::move(refresh);
}

void CompanionLifecycle::setClock(std::shared_ptr<Clock> clock)
{
    m_clock = std::move(clock);
}

std::optional<QString> CompanionLifecycle::key() const
{
    if (!m_server)
        return std::nullopt;
    // With the id text a1, an active scene and the token t this gives a1:true:t; without a token
    // it ends in the colon.
    return uuidText(m_server->connection().id) + (m_sceneActive ? u":true:"_s : u":false:"_s) + m_pushDeviceToken;
}

void CompanionLifecycle::updateKey()
{
    m_loop.setKey(key());
}

QCoro::Task<void> CompanionLifecycle::run(QString, CancellationToken token)
{
    if (!m_enabled || !m_sceneActive || !m_model)
        co_return;
    const QPointer<AppModel> model = m_model;
    const std::shared_ptr<Clock> clock = m_clock;
    // The local copy keeps the callable and its captures alive while its coroutine is suspended,
    // even if setPushRefresh() replaces the member meanwhile.
    if (const PushRefresh refreshPush = m_pushRefresh)
        co_await refreshPush();
    // A cancellation reaches the requests of the pass under way; the sleep after it ends the run.
    while (model && !token.isCancelled()) {
        co_await model->refreshCompanions(token);
        co_await clock->sleep(interval, token);
    }
}
