#pragma once

#include "async/Clock.h"
#include "async/LifetimeGuard.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>

#include <optional>

class ServerWorkspace;

// What the companion pane's notification section shows of one server's companion and of this
// computer's push state, and its switch. The texts follow every change of the models at once; the
// outcome's age follows the server's clock while the section is shown.
class CompanionNotifications : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("model/ServerWorkspace.h")
    Q_PROPERTY(ServerWorkspace *server READ server WRITE setServer NOTIFY serverChanged)
    // Whether the section is on screen: only then is the outcome's age kept current.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    // The loaded plugin sends no reply previews: it asks for an update.
    Q_PROPERTY(bool missingPreview READ missingPreview NOTIFY changed)
    // The loaded plugin pauses phone notifications while this desktop is in use.
    Q_PROPERTY(bool pausesForDesktop READ pausesForDesktop NOTIFY changed)
    Q_PROPERTY(bool notificationsEnabled READ notificationsEnabled NOTIFY changed)
    Q_PROPERTY(bool isRegistering READ isRegistering NOTIFY changed)
    // Where turning on stands: "registered", "verifying", "waitingForToken", or empty.
    Q_PROPERTY(QString status READ status NOTIFY changed)
    // The loaded plugin sets the relay up itself.
    Q_PROPERTY(bool automaticRelay READ automaticRelay NOTIFY changed)
    // The notification service's last outcome, and when it was; empty when none is recorded.
    Q_PROPERTY(QString decryptionText READ decryptionText NOTIFY changed)
    Q_PROPERTY(QString decryptionAge READ decryptionAge NOTIFY ageChanged)
    // Notifications are on but the notification service has recorded nothing yet.
    Q_PROPERTY(bool showsDecryptionHint READ showsDecryptionHint NOTIFY changed)
    // The companion's registration failure, else this computer's push failure.
    Q_PROPERTY(QVariant errorText READ errorText NOTIFY changed)
    // Turning on waits for the user to accept a connection without TLS.
    Q_PROPERTY(bool needsPlainHttpConfirmation READ needsPlainHttpConfirmation NOTIFY changed)

public:
    explicit CompanionNotifications(QObject *parent = nullptr);

    ServerWorkspace *server() const { return m_server; }
    void setServer(ServerWorkspace *server);
    bool shown() const { return m_shown; }
    void setShown(bool shown);

    bool missingPreview() const;
    bool pausesForDesktop() const;
    bool notificationsEnabled() const;
    bool isRegistering() const;
    QString status() const;
    bool automaticRelay() const;
    QString decryptionText() const;
    QString decryptionAge() const;
    bool showsDecryptionHint() const;
    QVariant errorText() const;
    bool needsPlainHttpConfirmation() const;

    // The switch: turns this server's notifications on or off with its chats' subscriptions. Over
    // plain http, turning on needs plainHttpConfirmed.
    Q_INVOKABLE void setEnabled(bool enabled, bool plainHttpConfirmed = false);

    // The outcome text of a recorded result and keyring status.
    static QString outcomeText(const QString &result, std::optional<qint32> keyringStatus);

Q_SIGNALS:
    void serverChanged();
    void shownChanged();
    void changed();
    void ageChanged();

private:
    // The wall time on the server's clock: the clock's time passed since the age was last
    // followed from, after the wall time then.
    QDateTime now() const;
    // Restarts following the age: while shown and an outcome is recorded, the age is told anew
    // whenever its text would change.
    void followAge();
    QCoro::Task<void> tickAge(CancellationToken token);

    QPointer<ServerWorkspace> m_server;
    QList<QMetaObject::Connection> m_serverConnections;
    bool m_shown = false;
    std::shared_ptr<Clock> m_clock = Clock::system();
    QDateTime m_wallStart = QDateTime::currentDateTimeUtc();
    Clock::Duration m_clockStart = m_clock->now();
    CancellationSource m_ageFollowing;
    LifetimeGuard m_lifetime;
};
