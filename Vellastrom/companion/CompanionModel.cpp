// The companion model's state, its capability refresh, the plugin-currency tests and the
// desktop-activity report.
#include "companion/CompanionModel.h"

#include "api/DashboardServer.h"
#include "bots/BotAppearanceStore.h"
#include "companion/CompanionPluginSettings.h"
#include "errors/CancelledError.h"
#include "model/VoderiError.h"
#include "support/Attempt.h"
#include "support/DetachedTask.h"
#include "support/FailureMessage.h"
#include "text/UuidText.h"

using namespace Qt::StringLiterals;

namespace {

// 2^53 − 1: a higher sequence would not survive as a JSON number.
constexpr qint64 largestSequence = 9007199254740991;

// Replaces the field's value; true when it changed.
template <typename T> bool replace(T &field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

} // namespace

// With persistence the appearance store must exist, because its save callback is set here. Without
// it the constructor stops after the device id and writes nothing.
CompanionModel::CompanionModel(QUuid connectionID, std::shared_ptr<DashboardServer> client,
    BotAppearanceStore *appearances, std::shared_ptr<UserDefaults> defaults, bool persist, QObject *parent)
    : QObject(parent)
    , m_connectionID(connectionID)
    , m_client(std::move(client))
    , m_appearances(appearances)
    , m_defaults(std::move(defaults))
    , m_persist(persist)
{
    // A missing or unreadable stored id gives a new random one, which lasts beyond this object
    // only when it is written back below.
    m_deviceID = parseUuidText(m_defaults->value(key(u".deviceID")).toString()).value_or(QUuid::createUuid());
    if (!m_persist)
        return;
    m_defaults->setValue(key(u".deviceID"), uuidText(m_deviceID));
    m_notificationsEnabled = m_defaults->value(key(u".notifications")).toBool();
    // An edited icon goes up at once, with the refresh's icon synchronisation.
    const QPointer<CompanionModel> model(this);
    // The callback holds a guarded pointer, since the store may still call it after this model was
    // destroyed.
    m_appearances->setDidSave([model] {
        if (model)
            runDetached(model->refreshCapabilities());
    });
}

QString CompanionModel::manualUpgradeCommand()
{
    return u"voderi -p default plugins install "_s + QLatin1StringView(CompanionPluginSettings::repository)
        + u" --force --ref "_s + QLatin1StringView(CompanionPluginSettings::revision) + u" --enable --yes-deps"_s;
}

bool CompanionModel::needsPluginUpdate(const CompanionCapabilities &capabilities)
{
    return !capabilities.isCurrent();
}

// The suffix brings its own dot: ".deviceID" gives "companion.", the connection id, then
// ".deviceID". Another connection thus gets other keys.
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

bool CompanionModel::needsBootstrap() const
{
    return m_capabilities && !(m_capabilities->updater && m_capabilities->updater->isSupported());
}

// Works in a fixed order: capabilities, icons, restart plan, then the restart rule that needs the
// results. After each wait the lifetime token is tested before a member is used.
QCoro::Task<void> CompanionModel::refreshCapabilities(CancellationToken token)
{
    if (m_isChecking || m_isInstalling || m_isRestarting)
        co_return;
    const CancellationToken alive = m_lifetime.token();
    const auto stop = CancellationSource::linkedTo({token, alive});
    const auto client = m_client;
    setChecking(true);
    setConnectionError(std::nullopt);
    Attempt<CompanionCapabilities> read = co_await attempt(client->companionCapabilities(stop.token()));
    if (alive.isCancelled())
        co_return;
    // A reply after the caller stopped waiting is a cancellation too.
    if (!read.failure && token.isCancelled())
        read.failure = std::make_exception_ptr(CancelledError());
    if (read.failure) {
        // Sorts the failure by type. A 404 clears the capabilities, another server failure or an
        // unknown one keeps the last ones and sets a text, and a cancellation changes neither.
        try {
            std::rethrow_exception(read.failure);
        } catch (const VoderiError &error) {
            // The companion is not installed.
            if (error.isServer(404))
                setCapabilities(std::nullopt);
            else
                setConnectionError(error.message());
        } catch (const CancelledError &) {
        } catch (...) {
            setConnectionError(failureMessage(read.failure));
        }
        setChecking(false);
        co_return;
    }

    const CompanionCapabilities capabilities = *read.value;
    setCapabilities(capabilities);
    if (m_persist)
        m_defaults->setValue(key(u".serverID"), uuidText(capabilities.serverID));
    if (const QPointer<BotAppearanceStore> appearances = m_appearances) {
        co_await appearances->sync(client, capabilities);
        if (alive.isCancelled())
            co_return;
    }
    if (capabilities.lifecycle && capabilities.lifecycle->isSupported()) {
        const Attempt<DashboardRestartPlan> plan = co_await attempt(client->companionRestartPlan(stop.token()));
        if (alive.isCancelled())
            co_return;
        if (!isCancellation(plan.failure))
            setRestartPlan(plan.value);
    }
    // Must follow the plan read: for a reinstalled version the rule compares the instance in the
    // plan.
    applyDashboardRestartRule(capabilities.version);
    setChecking(false);
}

void CompanionModel::applyDashboardRestartRule(const QString &loadedVersion)
{
    // No recorded installation, or a dashboard still reporting another version: the flag stays as
    // it is.
    if (m_installedVersion != loadedVersion)
        return;
    // The dashboard reports the new version, so it runs the new code.
    if (m_installedFromVersion != loadedVersion) {
        // Version 1 before, 2 installed and 2 reported clears the flag; so does a first
        // installation, which had no version before.
        setDashboardNeedsRestart(false);
        return;
    }
    // The same version again: only a new dashboard instance shows that it was loaded.
    const std::optional<QString> instance = m_restartPlan ? m_restartPlan->instanceID : std::nullopt;
    // With instance a before the reinstallation, a now keeps the flag and b clears it. No instance
    // recorded before means no proof, and the flag stays.
    if (m_installedFromInstance && m_installedFromInstance != instance)
        setDashboardNeedsRestart(false);
}

// Replaces the stored source, so callers must have ruled out a running operation first; otherwise
// cancelOperation() would no longer reach the older one.
CancellationToken CompanionModel::beginOperation(const CancellationToken &callerToken)
{
    m_operation = CancellationSource::linkedTo({callerToken, m_lifetime.token()});
    return m_operation->token();
}

void CompanionModel::cancelOperation()
{
    // Only signals the stop. The running installation clears m_operation itself when it ends, and
    // without an operation this does nothing.
    if (m_operation)
        m_operation->cancel();
}

QCoro::Task<void> CompanionModel::reportDesktopActivity(bool active, CancellationToken token)
{
    if (token.isCancelled() || !m_capabilities || !m_capabilities->desktopActivity
        || !m_capabilities->desktopActivity->isSupported())
        co_return;
    // A missing entry reads as 0, so the first report carries 1.
    const qint64 last = m_defaults->value(key(u".activitySequence")).toLongLong();
    // After 9007199254740990 one more report goes out with the limit itself; from then on nothing
    // is sent.
    if (last < 0 || last >= largestSequence)
        co_return;
    const qint64 sequence = last + 1;
    // Stored before sending, so a failed report uses up its number and the next one is still
    // higher.
    m_defaults->setValue(key(u".activitySequence"), sequence);
    const auto client = m_client;
    // The attempt swallows the failure. No member is used after this wait, so no lifetime test is
    // needed.
    co_await attempt(client->setCompanionDesktopActivity(m_deviceID, sequence, active, token));
}

// Like the setters below, stores first and signals after, so a listener reads the new value; an
// equal value sends no signal.
void CompanionModel::setCapabilities(std::optional<CompanionCapabilities> capabilities)
{
    if (replace(m_capabilities, std::move(capabilities)))
        Q_EMIT capabilitiesChanged();
}

void CompanionModel::setRestartPlan(std::optional<DashboardRestartPlan> plan)
{
    if (replace(m_restartPlan, std::move(plan)))
        Q_EMIT restartPlanChanged();
}

void CompanionModel::setChecking(bool checking)
{
    if (replace(m_isChecking, checking))
        Q_EMIT isCheckingChanged();
}

void CompanionModel::setInstalling(bool installing)
{
    if (replace(m_isInstalling, installing))
        Q_EMIT isInstallingChanged();
}

void CompanionModel::setRestarting(bool restarting)
{
    if (replace(m_isRestarting, restarting))
        Q_EMIT isRestartingChanged();
}

void CompanionModel::setGatewayNeedsRestart(bool needed)
{
    if (replace(m_gatewayNeedsRestart, needed))
        Q_EMIT gatewayNeedsRestartChanged();
}

// Raised by an installation and lowered by applyDashboardRestartRule().
void CompanionModel::setDashboardNeedsRestart(bool needed)
{
    if (replace(m_dashboardNeedsRestart, needed))
        Q_EMIT dashboardNeedsRestartChanged();
}

// None when no capabilities were known before the installation, which the restart rule counts as a
// different version.
void CompanionModel::setInstalledFromVersion(std::optional<QString> version)
{
    if (replace(m_installedFromVersion, std::move(version)))
        Q_EMIT installedFromVersionChanged();
}

void CompanionModel::setInstalledFromInstance(std::optional<QString> instance)
{
    if (replace(m_installedFromInstance, std::move(instance)))
        Q_EMIT installedFromInstanceChanged();
}

// Set once the installing or updating itself succeeded; until then the restart rule has nothing
// new to act on.
void CompanionModel::setInstalledVersion(std::optional<QString> version)
{
    if (replace(m_installedVersion, std::move(version)))
        Q_EMIT installedVersionChanged();
}

void CompanionModel::setInstallationProgress(std::optional<QString> progress)
{
    if (replace(m_installationProgress, std::move(progress)))
        Q_EMIT installationProgressChanged();
}

void CompanionModel::setRestartProgress(std::optional<QString> progress)
{
    if (replace(m_restartProgress, std::move(progress)))
        Q_EMIT restartProgressChanged();
}

void CompanionModel::setRestartNotice(std::optional<QString> notice)
{
    if (replace(m_restartNotice, std::move(notice)))
        Q_EMIT restartNoticeChanged();
}

void CompanionModel::setRestartError(std::optional<QString> error)
{
    if (replace(m_restartError, std::move(error)))
        Q_EMIT restartErrorChanged();
}

// Cleared at the start of each refresh, so an old failure does not outlast a good read.
void CompanionModel::setConnectionError(std::optional<QString> error)
{
    if (replace(m_connectionError, std::move(error)))
        Q_EMIT connectionErrorChanged();
}

// Holds the installation's failure or the manual-upgrade hint; cleared when a new installation
// starts.
void CompanionModel::setError(std::optional<QString> error)
{
    if (replace(m_error, std::move(error)))
        Q_EMIT errorChanged();
}
