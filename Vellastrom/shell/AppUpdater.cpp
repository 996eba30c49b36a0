/*
 * Keeps local copies of the updater's three flags in step with it in both directions. Changes from
 * the updater and from the user go through the same setters; each stops when the value is already
 * held, which ends the round trip between the two sides.
 */
#include "shell/AppUpdater.h"

#include "update/UpdaterBackend.h"

AppUpdater::AppUpdater(std::unique_ptr<UpdaterBackend> controller, QObject *parent)
    : QObject(parent)
    , m_controller(std::move(controller))
{
    if (!m_controller)
        return;
    // The two preferences are copied before any setter runs. Otherwise a preference that is on
    // would differ from the initial false, and the setter would write it back to the updater as if
    // the user had just changed it.
    m_automaticallyChecksForUpdates = m_controller->automaticallyChecksForUpdates();
    m_automaticallyDownloadsUpdates = m_controller->automaticallyDownloadsUpdates();

    // Each observation delivers the current value at once, then every change; a delivery goes
    // through the ordinary setter, which writes back only a value that differs from the mirror.
    setCanCheckForUpdates(m_controller->canCheckForUpdates());
    connect(m_controller.get(), &UpdaterBackend::canCheckForUpdatesChanged, this, &AppUpdater::setCanCheckForUpdates);
    setAutomaticallyChecksForUpdates(m_controller->automaticallyChecksForUpdates());
    connect(m_controller.get(), &UpdaterBackend::automaticallyChecksForUpdatesChanged, this,
        &AppUpdater::setAutomaticallyChecksForUpdates);
    setAutomaticallyDownloadsUpdates(m_controller->automaticallyDownloadsUpdates());
    connect(m_controller.get(), &UpdaterBackend::automaticallyDownloadsUpdatesChanged, this,
        &AppUpdater::setAutomaticallyDownloadsUpdates);
}

AppUpdater::~AppUpdater() = default;

void AppUpdater::setCanCheckForUpdates(bool canCheck)
{
    if (canCheck == m_canCheckForUpdates)
        return;
    m_canCheckForUpdates = canCheck;
    Q_EMIT canCheckForUpdatesChanged();
}

void AppUpdater::setAutomaticallyChecksForUpdates(bool enabled)
{
    if (enabled == m_automaticallyChecksForUpdates)
        return;
    // The copy changes before the updater is told, so a change signal coming back from that write
    // finds an equal value and stops. Without an updater the value is still kept and announced
    // here.
    m_automaticallyChecksForUpdates = enabled;
    Q_EMIT automaticallyChecksForUpdatesChanged();
    if (m_controller)
        m_controller->setAutomaticallyChecksForUpdates(enabled);
}

void AppUpdater::setAutomaticallyDownloadsUpdates(bool enabled)
{
    if (enabled == m_automaticallyDownloadsUpdates)
        return;
    m_automaticallyDownloadsUpdates = enabled;
    Q_EMIT automaticallyDownloadsUpdatesChanged();
    if (m_controller)
        m_controller->setAutomaticallyDownloadsUpdates(enabled);
}

void AppUpdater::checkForUpdates()
{
    if (m_controller)
        m_controller->checkForUpdates();
}
