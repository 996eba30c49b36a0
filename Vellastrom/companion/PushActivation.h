#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>

// The application's D-Bus object through which its notification service hands over a push whose
// notification the user clicked (interface co.brisvel.Corvanel.PushActivation). The push is
// opened with this computer's own keys before anything is shown, so a caller cannot make the
// application open what the servers did not send.
class PushActivation : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "co.brisvel.Corvanel.PushActivation")

public:
    using Handler = std::function<void(const QByteArray &)>;

    explicit PushActivation(Handler handler, QObject *parent = nullptr);

public Q_SLOTS:
    // The push's bytes as they arrived.
    Q_SCRIPTABLE void OpenPush(const QByteArray &push);

private:
    Handler m_handler;
};
