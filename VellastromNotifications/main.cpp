// vellastrom-notifications: the notification service that the session bus starts for a push that
// arrives while the application is not running.
#include "identity/PushIdentityStore.h"
#include "service/NotificationServiceHost.h"

#include "async/Clock.h"
#include "defaults/SettingsUserDefaults.h"

#include <QCommandLineParser>
#include <QCoreApplication>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(u"Vellastrom"_s);
    // The application that a click on a notification starts when it is not running: the one
    // installed beside this executable, unless the bus's service file names another.
    QCommandLineParser arguments;
    const QCommandLineOption applicationPath(u"application"_s, u"The application a click starts."_s, u"path"_s,
        QCoreApplication::applicationDirPath() + u"/vellastrom"_s);
    arguments.addOption(applicationPath);
    arguments.process(application);
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return 1;
    NotificationServiceHost host(bus, std::make_shared<SettingsUserDefaults>(SettingsUserDefaults::standardFilePath()),
        PushIdentityStore::standard(), Clock::system(), arguments.value(applicationPath));
    // The application owns the name: it takes its pushes itself.
    if (!host.start())
        return 0;
    QObject::connect(&host, &NotificationServiceHost::finished, &application, &QCoreApplication::quit);
    return QCoreApplication::exec();
}
