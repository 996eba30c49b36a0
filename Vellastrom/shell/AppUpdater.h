#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

class UpdaterBackend;

// The application's one contact with its software updater: it mirrors the updater's can-check
// flag and its two automatic preferences for the menu command and the settings, writes the
// preferences back when the user changes them, and starts a check the user asked for. Without an
// updater it mirrors nothing and does nothing.
class AppUpdater : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application owns its updater")
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
            setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)
    Q_PROPERTY(bool automaticallyDownloadsUpdates READ automaticallyDownloadsUpdates WRITE
            setAutomaticallyDownloadsUpdates NOTIFY automaticallyDownloadsUpdatesChanged)

public:
    // Takes over the updater, already started; none for an application without one.
    explicit AppUpdater(std::unique_ptr<UpdaterBackend> controller, QObject *parent = nullptr);
    ~AppUpdater() override;

    UpdaterBackend *controller() const { return m_controller.get(); }

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    void setCanCheckForUpdates(bool canCheck);
    bool automaticallyChecksForUpdates() const { return m_automaticallyChecksForUpdates; }
    void setAutomaticallyChecksForUpdates(bool enabled);
    bool automaticallyDownloadsUpdates() const { return m_automaticallyDownloadsUpdates; }
    void setAutomaticallyDownloadsUpdates(bool enabled);

    Q_INVOKABLE void checkForUpdates();

Q_SIGNALS:
    void canCheckForUpdatesChanged();
    void automaticallyChecksForUpdatesChanged();
    void automaticallyDownloadsUpdatesChanged();

private:
    std::unique_ptr<UpdaterBackend> m_controller;
    bool m_canCheckForUpdates = false;
    bool m_automaticallyChecksForUpdates = false;
    bool m_automaticallyDownloadsUpdates = false;
};
