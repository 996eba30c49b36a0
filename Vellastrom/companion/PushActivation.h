#pragma once

#include <QByteArray>
#include <QDBusContext>
#include <QObject>

#include <functional>

// The application's D-Bus object (interface co.brisvel.Corvanel.PushActivation): its notification
// service hands over a push whose notification the user clicked, with the notification server's
// activation token, and another start of the application asks it to show its window. The push
// handler gets the caller's unique bus name, to take the push only from a program it trusts. The
// push is opened with this computer's own keys before anything is shown, so a caller cannot make
// the application open what the servers did not send.
class PushActivation : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "co.brisvel.Corvanel.PushActivation")

public:
    using PushHandler
        = std::function<void(const QByteArray &push, const QString &activationToken, const QString &caller)>;
    using ActivateHandler = std::function<void(const QString &activationToken)>;

    PushActivation(PushHandler openPush, ActivateHandler activate, QObject *parent = nullptr);

public Q_SLOTS:
    // The push's bytes as they arrived, and the token (empty for none).
    Q_SCRIPTABLE void OpenPush(const QByteArray &push, const QString &activationToken);
    // Shows the window, with the token (empty for none).
    Q_SCRIPTABLE void Activate(const QString &activationToken);

private:
    PushHandler m_openPush;
    ActivateHandler m_activate;
};
