#pragma once

#include <QObject>

// What the application uses of a software updater: whether a check can start now, the two
// automatic preferences (read, written and observed) and a check that the user asked for. The
// updater shows its own windows; the application shows nothing of its own for a check.
class UpdaterBackend : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool enabled) = 0;
    virtual void checkForUpdates() = 0;

Q_SIGNALS:
    // Emitted only when a value really changes.
    void canCheckForUpdatesChanged(bool canCheck);
    void automaticallyChecksForUpdatesChanged(bool enabled);
    void automaticallyDownloadsUpdatesChanged(bool enabled);
};
