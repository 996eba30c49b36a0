/*
 * Joins one server's companion and the shared push state into the values the notification section
 * binds to. The getters compute their answer at each read; signals from both sources are folded
 * into changed(), which makes QML read again. The outcome's age has its own signal, sent by a loop
 * that sleeps until the text would differ. That loop is restarted whenever the server, the
 * visibility or the recorded outcome changes, and m_ageFollowing keeps it to one at a time.
 */
#include "companionscreens/CompanionNotifications.h"

#include "api/DashboardServer.h"
#include "errors/CancelledError.h"

#include "companion/CompanionModel.h"
#include "companion/PushNotifications.h"
#include "errors/KeychainError.h"
#include "model/ServerWorkspace.h"
#include "support/DateTexts.h"
#include "support/DetachedTask.h"
#include "support/ModelConnections.h"
#include "support/OptionalText.h"

using namespace Qt::StringLiterals;

namespace {

// How long until the age of an outcome this many milliseconds old reads differently: the age
// names its largest whole unit, and changes when that unit's count does. Past a day it is looked
// at again a day later.
Clock::Duration untilOutcomeAgeChanges(qint64 milliseconds)
{
    // The outcome lies ahead of the clock, so its age has no unit yet; look again in a second.
    if (milliseconds < 0)
        return std::chrono::seconds(1);
    qint64 unit = 1000;
    // Largest unit first, as the first one that fits is the one the text names.
    for (const qint64 larger : {qint64(86400000), qint64(3600000), qint64(60000)}) {
        if (milliseconds >= larger) {
            unit = larger;
            break;
        }
    }
    // At 90000 ms the unit is a minute: 60000 - 30000 waits 30000 ms, until the age is two
    // minutes. An exact multiple waits one whole unit, so the result is never zero and the loop
    // cannot spin.
    return std::chrono::milliseconds(unit - milliseconds % unit);
}

} // namespace

CompanionNotifications::CompanionNotifications(QObject *parent)
    : QObject(parent)
{
    const PushNotifications *push = &PushNotifications::instance();
    const auto changed = [this] { Q_EMIT this->changed(); };
    for (const auto signal : {&PushNotifications::deviceTokenChanged, &PushNotifications::errorChanged,
             &PushNotifications::extensionDiagnosticChanged})
        connect(push, signal, this, changed);
    // A refresh can bring an outcome with another date, for which the sleep under way would be
    // wrong, so the age is followed afresh.
    connect(push, &PushNotifications::extensionDiagnosticChanged, this, [this] {
        Q_EMIT ageChanged();
        followAge();
    });
}

void CompanionNotifications::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
    Q_EMIT ageChanged();
    followAge();
}

QDateTime CompanionNotifications::now() const
{
    // The clock is used only for the time passed: if it has advanced 5000 ms since m_clockStart,
    // the answer is m_wallStart plus five seconds.
    const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock->now() - m_clockStart);
    return m_wallStart.addMSecs(passed.count());
}

void CompanionNotifications::followAge()
{
    // Stops the former loop before a new one may start. The new source is also linked to the
    // lifetime, so destroying the object ends the loop too.
    m_ageFollowing.cancel();
    m_ageFollowing = CancellationSource::linkedTo({m_lifetime.token()});
    const bool hasOutcome = PushNotifications::instance().extensionDiagnostic().has_value();
    if (m_shown && hasOutcome)
        runDetached(tickAge(m_ageFollowing.token()));
}

QCoro::Task<void> CompanionNotifications::tickAge(CancellationToken token)
{
    // setServer() may replace m_clock during the sleep; this copy keeps the clock slept on alive.
    const std::shared_ptr<Clock> clock = m_clock;
    try {
        for (;;) {
            // Looked up again each round, since a refresh may have replaced or removed the outcome
            // during the sleep.
            const auto &diagnostic = PushNotifications::instance().extensionDiagnostic();
            if (!diagnostic)
                co_return;
            co_await clock->sleep(untilOutcomeAgeChanges(diagnostic->date.msecsTo(now())), token);
            // A sleep can end normally although its token was cancelled meanwhile; the members
            // must not be touched then.
            if (token.isCancelled())
                co_return;
            Q_EMIT ageChanged();
        }
    } catch (const CancelledError &) { }
}

void CompanionNotifications::setServer(ServerWorkspace *server)
{
    if (server == m_server)
        return;
    disconnectAll(m_serverConnections);
    m_server = server;
    // The age runs on the server's clock (the application's; a test's in tests).
    const QDateTime wallNow = now();
    // now() had to be read before this line, because it subtracts m_clockStart from the old
    // clock's time. The three members change together, so the wall time runs on without a jump
    // when the clocks count from different starts.
    m_clock = m_server ? m_server->client()->clock() : Clock::system();
    m_wallStart = wallNow;
    m_clockStart = m_clock->now();
    if (m_server) {
        const auto changed = [this] { Q_EMIT this->changed(); };
        const CompanionModel *companion = m_server->companion();
        // These cover what the getters read from the companion; a getter that reads more needs its
        // signal added here.
        for (const auto signal : {&CompanionModel::capabilitiesChanged, &CompanionModel::notificationsEnabledChanged,
                 &CompanionModel::deviceRegisteredChanged, &CompanionModel::isRegisteringChanged,
                 &CompanionModel::notificationErrorChanged})
            m_serverConnections << connect(companion, signal, this, changed);
    }
    Q_EMIT serverChanged();
    Q_EMIT changed();
    Q_EMIT ageChanged();
    followAge();
}

bool CompanionNotifications::missingPreview() const
{
    // Until the capabilities are loaded nothing is known of the plugin, so no update is asked for.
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
    // This also covers a missing server, which makes the uses of m_server below valid. The first
    // state that fits wins: a registered device stays "registered" even while it registers again,
    // and a missing token is named only when no registration runs.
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
    // The three known results decide the text alone. Any other result is a failure explained by
    // the keyring status: none means the key was read but the message did not authenticate,
    // itemNotFound asks for a new pairing, and other codes ask to unlock the device.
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
    return diagnostic ? DateTexts::relative(diagnostic->date, now()) : QString();
}

bool CompanionNotifications::showsDecryptionHint() const
{
    // Off while notifications are off, as no outcome is to be expected then.
    return notificationsEnabled() && !PushNotifications::instance().extensionDiagnostic();
}

QVariant CompanionNotifications::errorText() const
{
    // The server's own error comes first and shows even with notifications off.
    if (m_server && m_server->companion()->notificationError())
        return optionalTextVariant(m_server->companion()->notificationError());
    // This computer's push failure matters only to notifications that are on or turning on.
    if (!notificationsEnabled() && !isRegistering())
        return optionalTextVariant(std::nullopt);
    return optionalTextVariant(PushNotifications::instance().error());
}

bool CompanionNotifications::needsPlainHttpConfirmation() const
{
    return m_server && m_server->companion()->needsPlainHttpConfirmation();
}

void CompanionNotifications::setEnabled(bool enabled, bool plainHttpConfirmed)
{
    // Returns at once; progress and failure reach the section through the companion's signals.
    if (m_server)
        runDetached(
            m_server->companion()->setNotificationsEnabled(enabled, m_server->pushSubscriptions(), plainHttpConfirmed));
}
