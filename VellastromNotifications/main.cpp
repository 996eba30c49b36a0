// vellastrom-notifications: the notification service that the session bus starts for a push that
// arrives while the application is not running.
#include "identity/PushIdentityStore.h"
#include "service/NotificationServiceHost.h"

#include "async/Clock.h"
#include "defaults/SettingsUserDefaults.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(u"Vellastrom"_s);
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return 1;
    NotificationServiceHost host(bus, std::make_shared<SettingsUserDefaults>(SettingsUserDefaults::standardFilePath()),
        PushIdentityStore::standard(), Clock::system(), QCoreApplication::applicationDirPath() + u"/vellastrom"_s);
    // The application owns the name: it takes its pushes itself.
    if (!host.start())
        return 0;
    QObject::connect(&host, &NotificationServiceHost::finished, &application, &QCoreApplication::quit);
    return QCoreApplication::exec();
}
