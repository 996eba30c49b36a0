/*
 * Keeps local copies of three updater settings and passes changes between the backend and the
 * users of this object. The same setters serve callers and the backend's change signals: each
 * compares with its copy, stores and emits, and the two for the automatic settings also hand the
 * value to the backend. The comparison ends the loop between both sides.
 */
#include "shell/MacAppUpdater.h"

#include "update/UpdaterBackend.h"

MacAppUpdater::MacAppUpdater(std::unique_ptr<UpdaterBackend> controller, QObject *parent)
    : QObject(parent)
    , m_controller(std::move(controller))
{
    // Without a backend nothing is connected, and the setters merely change the copies and emit.
    if (!m_controller)
        return;
    // Copied straight into the fields, so that the setter calls below find equal values and
    // neither emit nor write back, unless the backend changed in between.
    m_automaticallyChecksForUpdates = m_controller->automaticallyChecksForUpdates();
    m_automaticallyDownloadsUpdates = m_controller->automaticallyDownloadsUpdates();

    // Each observation delivers the current value at once, then every change; a delivery goes
    // through the ordinary setter, which writes back only a value that differs from the mirror.
    setCanCheckForUpdates(m_controller->canCheckForUpdates());
    connect(
        m_controller.get(), &UpdaterBackend::canCheckForUpdatesChanged, this, &MacAppUpdater::setCanCheckForUpdates);
    setAutomaticallyChecksForUpdates(m_controller->automaticallyChecksForUpdates());
    connect(m_controller.get(), &UpdaterBackend::automaticallyChecksForUpdatesChanged, this,
        &MacAppUpdater::setAutomaticallyChecksForUpdates);
    setAutomaticallyDownloadsUpdates(m_controller->automaticallyDownloadsUpdates());
    connect(m_controller.get(), &UpdaterBackend::automaticallyDownloadsUpdatesChanged, this,
        &MacAppUpdater::setAutomaticallyDownloadsUpdates);
}

MacAppUpdater::~MacAppUpdater() = default;

void MacAppUpdater::setCanCheckForUpdates(bool canCheck)
{
    if (canCheck == m_canCheckForUpdates)
        return;
    m_canCheckForUpdates = canCheck;
    Q_EMIT canCheckForUpdatesChanged();
}

void MacAppUpdater::setAutomaticallyChecksForUpdates(bool enabled)
{
    if (enabled == m_automaticallyChecksForUpdates)
        return;
    // Stored before the backend is told: if true replaces false, a change signal the backend sends
    // in answer finds true here and stops at the check above.
    m_automaticallyChecksForUpdates = enabled;
    Q_EMIT automaticallyChecksForUpdatesChanged();
    if (m_controller)
        m_controller->setAutomaticallyChecksForUpdates(enabled);
}

void MacAppUpdater::setAutomaticallyDownloadsUpdates(bool enabled)
{
    if (enabled == m_automaticallyDownloadsUpdates)
        return;
    m_automaticallyDownloadsUpdates = enabled;
    Q_EMIT automaticallyDownloadsUpdatesChanged();
    if (m_controller)
        m_controller->setAutomaticallyDownloadsUpdates(enabled);
}

void MacAppUpdater::checkForUpdates()
{
    if (m_controller)
        m_controller->checkForUpdates();
}
