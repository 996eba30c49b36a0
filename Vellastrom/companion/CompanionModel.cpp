#include "companion/CompanionModel.h"

#include "api/DashboardServer.h"
#include "errors/CancelledError.h"
#include "model/VoderiError.h"
#include "support/Attempt.h"
#include "text/UuidText.h"

using namespace Qt::StringLiterals;

namespace {

// 2^53 − 1: a higher sequence would not survive as a JSON number.
constexpr qint64 largestSequence = 9007199254740991;

} // namespace

CompanionModel::CompanionModel(QUuid connectionID, std::shared_ptr<DashboardServer> client,
    BotAppearanceStore *appearances, std::shared_ptr<UserDefaults> defaults, bool persist, QObject *parent)
    : QObject(parent)
    , m_connectionID(connectionID)
    , m_client(std::move(client))
    , m_appearances(appearances)
    , m_defaults(std::move(defaults))
    , m_persist(persist)
{
    m_deviceID = parseUuidText(m_defaults->value(key(u".deviceID")).toString()).value_or(QUuid::createUuid());
    if (!m_persist)
        return;
    m_defaults->setValue(key(u".deviceID"), uuidText(m_deviceID));
    m_notificationsEnabled = m_defaults->value(key(u".notifications")).toBool();
}

QString CompanionModel::key(QStringView suffix) const
{
    return u"companion."_s + uuidText(m_connectionID) + suffix.toString();
}

std::optional<QUuid> CompanionModel::serverID() const
{
    if (m_capabilities)
        return m_capabilities->serverID;
    return parseUuidText(m_defaults->value(key(u".serverID")).toString());
}

QCoro::Task<void> CompanionModel::refreshCapabilities()
{
    if (m_isChecking)
        co_return;
    const CancellationToken alive = m_lifetime.token();
    const auto client = m_client;
    m_isChecking = true;
    m_connectionError.reset();
    Attempt<CompanionCapabilities> read = co_await attempt(client->companionCapabilities(alive));
    if (alive.isCancelled())
        co_return;
    m_isChecking = false;
    if (read.failure) {
        try {
            std::rethrow_exception(read.failure);
        } catch (const VoderiError &error) {
            // The companion is not installed.
            if (error.isServer(404)) {
                m_capabilities.reset();
                co_return;
            }
            m_connectionError = error.message();
        } catch (const CancelledError &) {
        } catch (const Error &error) {
            m_connectionError = error.message();
        }
        co_return;
    }
    m_capabilities = *read.value;
    if (m_persist)
        m_defaults->setValue(key(u".serverID"), uuidText(m_capabilities->serverID));
}

QCoro::Task<void> CompanionModel::registerDevice(QList<PushSubscription> subscriptions)
{
    Q_UNUSED(subscriptions);
    co_return;
}

QCoro::Task<void> CompanionModel::reportDesktopActivity(bool active, CancellationToken token)
{
    if (token.isCancelled() || !m_capabilities || !m_capabilities->desktopActivity
        || !m_capabilities->desktopActivity->isSupported())
        co_return;
    const qint64 last = m_defaults->value(key(u".activitySequence")).toLongLong();
    if (last < 0 || last >= largestSequence)
        co_return;
    const qint64 sequence = last + 1;
    m_defaults->setValue(key(u".activitySequence"), sequence);
    const auto client = m_client;
    co_await attempt(client->setCompanionDesktopActivity(m_deviceID, sequence, active, token));
}

QCoro::Task<void> CompanionModel::turnOffNotifications()
{
    if (m_persist)
        m_defaults->setValue(key(u".notifications"), false);
    if (m_notificationsEnabled) {
        m_notificationsEnabled = false;
        Q_EMIT notificationsEnabledChanged();
    }
    co_return;
}
