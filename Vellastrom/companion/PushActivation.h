#pragma once

#include <QByteArray>
#include <QDBusContext>
#include <QObject>

#include <functional>

// The application's D-Bus object through which its notification service hands over a push whose
// notification the user clicked (interface co.brisvel.Corvanel.PushActivation), with the
// notification server's activation token. The handler gets the caller's unique bus name, to
// take the push only from the notification service. The push is opened with this computer's own
// keys before anything is shown, so a caller cannot make the application open what the servers
// did not send.
class PushActivation : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "co.brisvel.Corvanel.PushActivation")

public:
    using Handler = std::function<void(const QByteArray &push, const QString &activationToken, const QString &caller)>;

    explicit PushActivation(Handler handler, QObject *parent = nullptr);

public Q_SLOTS:
    // The push's bytes as they arrived, and the token (empty for none).
    Q_SCRIPTABLE void OpenPush(const QByteArray &push, const QString &activationToken);

private:
    Handler m_handler;
};
