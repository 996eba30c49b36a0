#include "companionscreens/CompanionNotifications.h"

#include "companion/CompanionModel.h"
#include "companion/PushNotifications.h"
#include "errors/KeychainError.h"
#include "model/ServerWorkspace.h"
#include "support/DateTexts.h"
#include "support/DetachedTask.h"
#include "support/ModelConnections.h"
#include "support/OptionalText.h"

using namespace Qt::StringLiterals;

CompanionNotifications::CompanionNotifications(QObject *parent)
    : QObject(parent)
{
    const PushNotifications *push = &PushNotifications::instance();
    const auto changed = [this] { Q_EMIT this->changed(); };
    for (const auto signal : {&PushNotifications::deviceTokenChanged, &PushNotifications::errorChanged,
             &PushNotifications::extensionDiagnosticChanged})
        connect(push, signal, this, changed);
}

void CompanionNotifications::setServer(ServerWorkspace *server)
{
    if (server == m_server)
        return;
    disconnectAll(m_serverConnections);
    m_server = server;
    if (m_server) {
        const auto changed = [this] { Q_EMIT this->changed(); };
        const CompanionModel *companion = m_server->companion();
        for (const auto signal : {&CompanionModel::capabilitiesChanged, &CompanionModel::notificationsEnabledChanged,
                 &CompanionModel::deviceRegisteredChanged, &CompanionModel::isRegisteringChanged,
                 &CompanionModel::notificationErrorChanged})
            m_serverConnections << connect(companion, signal, this, changed);
    }
    Q_EMIT serverChanged();
    Q_EMIT changed();
}

bool CompanionNotifications::missingPreview() const
{
    if (!m_server || !m_server->companion()->capabilities())
        return false;
    return m_server->companion()->capabilities()->pushPreview != 1;
}

bool CompanionNotifications::pausesForDesktop() const
{
    if (!m_server || !m_server->companion()->capabilities())
        return false;
    const auto &activity = m_server->companion()->capabilities()->desktopActivity;
    return activity && activity->isSupported();
}

bool CompanionNotifications::notificationsEnabled() const
{
    return m_server && m_server->companion()->notificationsEnabled();
}

bool CompanionNotifications::isRegistering() const
{
    return m_server && m_server->companion()->isRegistering();
}

QString CompanionNotifications::status() const
{
    if (!notificationsEnabled())
        return {};
    const CompanionModel *companion = m_server->companion();
    if (companion->deviceRegistered())
        return u"registered"_s;
    if (companion->isRegistering())
        return u"verifying"_s;
    if (!PushNotifications::instance().deviceToken())
        return u"waitingForToken"_s;
    return {};
}

bool CompanionNotifications::automaticRelay() const
{
    if (!m_server || !m_server->companion()->capabilities())
        return false;
    const auto &relay = m_server->companion()->capabilities()->pushRelay;
    return relay && relay->isSupported();
}

QString CompanionNotifications::outcomeText(const QString &result, std::optional<qint32> keyringStatus)
{
    if (result == QLatin1StringView(ExtensionDiagnostic::decrypted))
        return u"The notification extension decrypted a message preview."_s;
    if (result == QLatin1StringView(ExtensionDiagnostic::verifiedWithoutPreview))
        return u"The notification was verified, but the plugin did not include message text. Update the plugin and "
               u"restart Voderi."_s;
    if (result == QLatin1StringView(ExtensionDiagnostic::expired))
        return u"The notification extension ran out of time. Its encrypted fallback was shown."_s;
    if (!keyringStatus)
        return u"The notification extension could not authenticate the encrypted message."_s;
    if (*keyringStatus == KeychainError::itemNotFound)
        return u"The notification extension could not find this device’s encryption key. Turn notifications off and "
               u"on to pair again."_s;
    return u"The notification extension could not access its encryption key. Unlock the device and try another "
           u"notification."_s;
}

QString CompanionNotifications::decryptionText() const
{
    const auto &diagnostic = PushNotifications::instance().extensionDiagnostic();
    return diagnostic ? outcomeText(diagnostic->result, diagnostic->keychainStatus) : QString();
}

QString CompanionNotifications::decryptionAge() const
{
    const auto &diagnostic = PushNotifications::instance().extensionDiagnostic();
    return diagnostic ? DateTexts::relative(diagnostic->date, QDateTime::currentDateTimeUtc()) : QString();
}

bool CompanionNotifications::showsDecryptionHint() const
{
    return notificationsEnabled() && !PushNotifications::instance().extensionDiagnostic();
}

QVariant CompanionNotifications::errorText() const
{
    if (m_server && m_server->companion()->notificationError())
        return optionalTextVariant(m_server->companion()->notificationError());
    return optionalTextVariant(PushNotifications::instance().error());
}

bool CompanionNotifications::needsPlainHttpConfirmation() const
{
    return m_server && m_server->companion()->needsPlainHttpConfirmation();
}

void CompanionNotifications::setEnabled(bool enabled, bool plainHttpConfirmed)
{
    if (m_server)
        runDetached(
            m_server->companion()->setNotificationsEnabled(enabled, m_server->pushSubscriptions(), plainHttpConfirmed));
}
