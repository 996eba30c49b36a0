/*
 * Presents one server's plugin, restart and icon sync state to the companion pane, and starts the
 * actions its buttons ask for. The getters hold no copies: they read the companion and the
 * appearance store each time, and changed() tells QML to do so. Actions run as detached tasks,
 * whose results come back through those same signals. shown() and hidden() frame the pane's time
 * on screen; m_refresh holds the cancellation of its refresh and also serves as the mark that it
 * is showing.
 */
#include "companionscreens/CompanionSettings.h"

#include "bots/BotAppearanceStore.h"
#include "companion/CompanionModel.h"
#include "companion/CompanionPluginSettings.h"
#include "companion/PushNotifications.h"
#include "model/ServerWorkspace.h"
#include "support/DetachedTask.h"
#include "support/IsolatedText.h"
#include "support/ModelConnections.h"
#include "support/OptionalText.h"
#include "text/ExternalLink.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace {

// The pane's refresh on appearance: the companion, then this computer's push state.
QCoro::Task<void> refreshCompanionPane(QPointer<CompanionModel> companion, CancellationToken token)
{
    co_await companion->refreshCapabilities(token);
    // The companion may be destroyed or the pane hidden during the wait; the push refresh is then
    // not begun.
    if (!companion || token.isCancelled())
        co_return;
    // This takes no token, so hiding the pane no longer stops it once it has begun.
    co_await PushNotifications::instance().refresh();
}

} // namespace

CompanionSettings::CompanionSettings(QObject *parent)
    : QObject(parent)
{ }

CompanionSettings::~CompanionSettings()
{
    // Cancels a pane refresh still under way, which would otherwise run on detached.
    stopRefresh();
}

void CompanionSettings::setServer(ServerWorkspace *server)
{
    if (server == m_server)
        return;
    // Another server on screen is read as the pane's first appearance is.
    const bool onScreen = m_refresh.has_value();
    // Clears m_refresh, which is why onScreen is read before it. shown() at the end starts nothing
    // while m_refresh is set, so the new server's refresh depends on this too.
    stopRefresh();
    // Without this the former server's models would go on signalling changes for a pane that shows
    // another.
    disconnectAll(m_serverConnections);
    m_server = server;
    if (m_server) {
        const auto changed = [this] { Q_EMIT this->changed(); };
        const CompanionModel *companion = m_server->companion();
        // One signal serves all the properties, so each model signal behind a getter belongs in
        // these lists; one left out would leave its text stale on screen.
        for (const auto signal : {&CompanionModel::capabilitiesChanged, &CompanionModel::restartPlanChanged,
                 &CompanionModel::isCheckingChanged, &CompanionModel::isInstallingChanged,
                 &CompanionModel::isRestartingChanged, &CompanionModel::gatewayNeedsRestartChanged,
                 &CompanionModel::dashboardNeedsRestartChanged, &CompanionModel::installedVersionChanged,
                 &CompanionModel::installationProgressChanged, &CompanionModel::restartProgressChanged,
                 &CompanionModel::restartNoticeChanged, &CompanionModel::restartErrorChanged,
                 &CompanionModel::connectionErrorChanged, &CompanionModel::errorChanged})
            m_serverConnections << connect(companion, signal, this, changed);
        const BotAppearanceStore *appearances = m_server->appearances();
        for (const auto signal : {&BotAppearanceStore::stateChanged, &BotAppearanceStore::isSyncingChanged,
                 &BotAppearanceStore::syncErrorChanged})
            m_serverConnections << connect(appearances, signal, this, changed);
        // The conflict list takes its names and order from the profiles, so it changes with them.
        m_serverConnections << connect(m_server, &ServerWorkspace::profilesChanged, this, changed);
    }
    Q_EMIT serverChanged();
    Q_EMIT changed();
    if (onScreen)
        shown();
}

QUrl CompanionSettings::pluginSource()
{
    return QUrl(QString::fromLatin1(CompanionPluginSettings::repository));
}

QString CompanionSettings::upgradeCommand()
{
    return CompanionModel::manualUpgradeCommand();
}

bool CompanionSettings::busy() const
{
    const CompanionModel *companion = m_server ? m_server->companion() : nullptr;
    // Installing, checking and restarting count alike; without a server nothing is busy.
    return companion && (companion->isInstalling() || companion->isChecking() || companion->isRestarting());
}

bool CompanionSettings::capabilitiesLoaded() const
{
    // Guards the other getters: they may dereference the capabilities only after this is true,
    // which also means that a server is set.
    return m_server && m_server->companion()->capabilities();
}

QString CompanionSettings::loadedVersion() const
{
    return capabilitiesLoaded() ? m_server->companion()->capabilities()->version : QString();
}

QVariant CompanionSettings::installedVersion() const
{
    return optionalTextVariant(m_server ? m_server->companion()->installedVersion() : std::nullopt);
}

QString CompanionSettings::restartNeededText() const
{
    if (!m_server)
        return {};
    const CompanionModel *companion = m_server->companion();
    // Both flags are tested together first; otherwise the text for one would hide that the other
    // needs a restart as well.
    if (companion->gatewayNeedsRestart() && companion->dashboardNeedsRestart())
        return u"Installed. Restart the Voderi dashboard and gateway, then check again."_s;
    if (companion->dashboardNeedsRestart())
        return u"Installed. Restart the Voderi dashboard to load the plugin."_s;
    if (companion->gatewayNeedsRestart())
        return u"Installed. Restart the Voderi gateway to load the plugin."_s;
    return {};
}

bool CompanionSettings::showsInstallInvitation() const
{
    // Shown only when neither other state applies: a loaded plugin has capabilities, and an
    // installed one that is not loaded yet has a restart text.
    return m_server && !capabilitiesLoaded() && restartNeededText().isEmpty();
}

QVariant CompanionSettings::installationProgress() const
{
    return optionalTextVariant(m_server ? m_server->companion()->installationProgress() : std::nullopt);
}

bool CompanionSettings::asksForUpdate() const
{
    return capabilitiesLoaded() && CompanionModel::needsPluginUpdate(*m_server->companion()->capabilities());
}

bool CompanionSettings::channelReady() const
{
    // An outdated plugin is not called ready, even if it reports a supported channel.
    if (!capabilitiesLoaded() || asksForUpdate())
        return false;
    const auto &channel = m_server->companion()->capabilities()->channel;
    return channel && channel->isSupported();
}

bool CompanionSettings::needsBootstrap() const
{
    return m_server && m_server->companion()->needsBootstrap();
}

QString CompanionSettings::installButtonText() const
{
    return capabilitiesLoaded() ? u"Update plugin"_s : u"Install plugin"_s;
}

QVariant CompanionSettings::errorText() const
{
    if (!m_server)
        return optionalTextVariant(std::nullopt);
    const CompanionModel *companion = m_server->companion();
    // The companion's general error hides a connection error while both are set.
    return optionalTextVariant(companion->error() ? companion->error() : companion->connectionError());
}

bool CompanionSettings::offersDashboardRestart() const
{
    // The conditional makes a temporary optional, which the reference keeps alive to the end of
    // the function.
    const auto &plan = m_server ? m_server->companion()->restartPlan() : std::nullopt;
    return plan && plan->restartAvailable;
}

QString CompanionSettings::restartUnavailableText() const
{
    // Nothing needs explaining before the plugin is loaded, or when the restart is offered.
    if (!capabilitiesLoaded() || offersDashboardRestart())
        return {};
    const CompanionModel *companion = m_server->companion();
    const auto &lifecycle = companion->capabilities()->lifecycle;
    // The cases run from the most specific advice to the least: a plugin without lifecycle support
    // needs an update whatever the plan says, then comes the reason given by the plan, and the
    // general text is left for a plan that is missing or gives no reason.
    if (!lifecycle || !lifecycle->isSupported()) {
        return u"Update the plugin and restart the dashboard once on its host to enable automatic dashboard "
               u"restarts. Gateway restart is available now."_s;
    }
    const auto &plan = companion->restartPlan();
    if (plan && plan->reason)
        return *plan->reason;
    return u"Could not verify how this dashboard is managed. Restart it using its host service manager, then "
           u"check connection."_s;
}

QVariant CompanionSettings::restartProgress() const
{
    return optionalTextVariant(m_server ? m_server->companion()->restartProgress() : std::nullopt);
}

QVariant CompanionSettings::restartNotice() const
{
    return optionalTextVariant(m_server ? m_server->companion()->restartNotice() : std::nullopt);
}

QVariant CompanionSettings::restartError() const
{
    return optionalTextVariant(m_server ? m_server->companion()->restartError() : std::nullopt);
}

QString CompanionSettings::iconStatus() const
{
    if (!m_server)
        return {};
    const BotAppearanceStore *store = m_server->appearances();
    // The order sets what is named: a running sync hides the error of an earlier one, and an error
    // hides conflicts and pending changes.
    if (store->isSyncing())
        return u"syncing"_s;
    if (store->syncError())
        return u"failed"_s;
    // Conflicts give no status word, as iconConflicts() lists them one by one; "synced" would be
    // untrue here.
    if (!store->state().conflicts().isEmpty())
        return {};
    return store->state().pending().isEmpty() ? u"synced"_s : u"pending"_s;
}

QVariant CompanionSettings::syncError() const
{
    return optionalTextVariant(m_server ? m_server->appearances()->syncError() : std::nullopt);
}

bool CompanionSettings::isSyncing() const
{
    return m_server && m_server->appearances()->isSyncing();
}

QVariantList CompanionSettings::iconConflicts() const
{
    QVariantList conflicts;
    if (!m_server)
        return conflicts;
    const auto &conflicted = m_server->appearances()->state().conflicts();
    // Walks the profiles rather than the conflicts, so the rows keep the order of the profiles,
    // and a conflict whose profile is not among them gets no row.
    for (const AgentProfile &profile : m_server->profiles()) {
        if (conflicted.contains(profile.id))
            conflicts.append(QVariantMap{{u"profileID"_s, profile.id},
                {u"title"_s, isolatedText(profile.name) + u" changed on another device."_s}});
    }
    return conflicts;
}

QString CompanionSettings::confirmationTitle(bool update) const
{
    return update ? u"Update Vellastrom plugin?"_s : u"Install Vellastrom plugin?"_s;
}

QString CompanionSettings::confirmationMessage(bool update) const
{
    // Without a server the name is empty, but the message is still built.
    const QString name = isolatedText(m_server ? m_server->connection().name : QString());
    // What the server will run, said plainly: the code it fetches and what that installs.
    const QString source = u"\n\nThe server will fetch the plugin from "_s + pluginSource().toString()
        + u" at commit "_s + QLatin1StringView(CompanionPluginSettings::revision)
        + u" and install its Python dependencies."_s;
    // The update text differs in substance: files are replaced on the server and its bots, and
    // plugin data is kept. Both texts end with the same source paragraph, so the commit is named
    // either way.
    if (update) {
        return u"Replace Vellastrom plugin files on "_s + name
            + u" and its bots with the reviewed version, and approve Voderi preparing its cryptography Python "
              u"dependency. Plugin data is retained. Restart the Voderi dashboard and gateways afterward."_s
            + source;
    }
    return u"Install the public Vellastrom plugin on "_s + name
        + u" for job delivery, icon sync and notifications, including its cryptography Python dependency. Restart "
          u"the Voderi dashboard and gateways afterward."_s
        + source;
}

QString CompanionSettings::confirmationButton(bool update) const
{
    return update ? u"Update"_s : u"Install"_s;
}

void CompanionSettings::shown()
{
    // m_refresh stays set after its task has finished, so repeated calls start no second refresh
    // until hidden() clears it.
    if (m_refresh || !m_server)
        return;
    m_refresh = CancellationSource();
    // The task gets the token, not the source, so stopRefresh() can drop the source while the task
    // still waits.
    runDetached(refreshCompanionPane(m_server->companion(), m_refresh->token()));
}

void CompanionSettings::hidden()
{
    stopRefresh();
}

void CompanionSettings::stopRefresh()
{
    // Cancelled before the reset, since afterwards there is no source left to cancel with. A
    // second call finds it empty and does nothing.
    if (m_refresh)
        m_refresh->cancel();
    m_refresh.reset();
}

void CompanionSettings::checkConnection()
{
    // Passes no token of the pane, so a check the user asked for goes on when the pane is hidden.
    if (m_server)
        runDetached(m_server->companion()->refreshCapabilities());
}

void CompanionSettings::install(bool update)
{
    // The server's profiles go along as they are at the click; the flag tells an update from a
    // first installation.
    if (m_server)
        runDetached(m_server->companion()->installOrUpdatePlugin(m_server->profiles(), update));
}

void CompanionSettings::restartGateway()
{
    if (m_server)
        runDetached(m_server->companion()->restartGateway());
}

void CompanionSettings::restartDashboard()
{
    if (m_server)
        runDetached(m_server->companion()->restartDashboard());
}

void CompanionSettings::cancelOperation()
{
    // Called directly rather than detached, as it is no task to wait for.
    if (m_server)
        m_server->companion()->cancelOperation();
}

void CompanionSettings::copyUpgradeCommand()
{
    // Names the clipboard mode, so the text goes to the regular clipboard and not to the mouse
    // selection.
    QGuiApplication::clipboard()->setText(upgradeCommand(), QClipboard::Clipboard);
}

void CompanionSettings::openPluginSource()
{
    // Opens nothing when externalLink() gives no URL back.
    if (const std::optional<QUrl> url = externalLink(pluginSource().toString()))
        QDesktopServices::openUrl(*url);
}

void CompanionSettings::useServerIcon(const QString &profileID)
{
    if (!m_server)
        return;
    // The choice for this profile is made before the check starts, so that the check does not
    // begin with the conflict still undecided.
    m_server->appearances()->useServer(profileID);
    checkConnection();
}

void CompanionSettings::keepLocalIcon(const QString &profileID)
{
    if (!m_server)
        return;
    // Same order as in useServerIcon(), with this computer's icon as the choice.
    m_server->appearances()->keepLocal(profileID);
    checkConnection();
}
