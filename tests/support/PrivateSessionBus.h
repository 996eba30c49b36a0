#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A session bus of the test's own, with an unlocked gnome-keyring on it and a folder whose
// .service files the bus starts on demand. start() makes it this process's session bus, so it
// must run before anything in the process talks to the session bus; processes that the bus
// starts see it as their session bus too, and share this process's other environment. Other
// tests that run meanwhile never see its names, and its keyring lives in a folder of its own.
class PrivateSessionBus
{
public:
    PrivateSessionBus() = default;
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;
    // Stops the keyring and the bus.
    ~PrivateSessionBus();

    // False (with a warning) when the bus or the keyring did not come up within 10 s. The keyring
    // starts from a copy of `keyringFile` when one is given (a login keyring of gnome-keyring whose
    // password is "vellastrom-test"), else empty.
    bool start(const QString &keyringFile = {});

    // Stops the keyring: from then on the bus has no Secret Service, nor a way to start one.
    void stopKeyring();
    // Locks the keyring's default collection. Nothing on the bus can show the prompt that unlocks
    // it, so every such prompt is answered as dismissed until unlockKeyring().
    bool lockKeyring() const;
    // Unlocks it with its password, as a login does.
    bool unlockKeyring() const;

    const QString &address() const { return m_address; }
    // Where the bus looks for activatable services.
    QString serviceFolder() const;
    // Another connection to the bus, for a fake service of its own.
    QDBusConnection connect(const QString &name) const;
    // Writes the .service file that starts `executable` for `busName`.
    bool addActivatableService(const QString &busName, const QString &executable) const;

private:
    QTemporaryDir m_folder;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;
};
