#include "CompanionModel.h"

#include "text/UuidText.h"

using namespace Qt::StringLiterals;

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
    return parseUuidText(m_defaults->value(key(u".serverID")).toString());
}

QCoro::Task<void> CompanionModel::refreshCapabilities()
{
    co_return;
}

QCoro::Task<void> CompanionModel::registerDevice(QList<PushSubscription> subscriptions)
{
    Q_UNUSED(subscriptions);
    co_return;
}

QCoro::Task<void> CompanionModel::reportMacActivity(bool active, CancellationToken token)
{
    Q_UNUSED(active);
    Q_UNUSED(token);
    co_return;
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
