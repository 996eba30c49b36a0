// vellastrom: the desktop application.
#include "service/ApplicationBus.h"
#include "shell/ApplicationLaunch.h"
#include "shell/UpdateSettings.h"
#include "shell/VoderiApp.h"
#include "support/DetachedTask.h"
#include "support/ImageFormats.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

Q_IMPORT_QML_PLUGIN(VellastromPlugin)

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    // The chat transcript is a web view: its engine must be set up before the application.
    QtWebEngineQuick::initialize();
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(u"Vellastrom"_s);
    QGuiApplication::setApplicationDisplayName(u"Vellastrom"_s);
    QGuiApplication::setApplicationVersion(QString::fromLatin1(UpdateSettings::version));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(ApplicationBus::name));
    QQuickStyle::setStyle(u"Fusion"_s);
    findImageFormatsOnWorker();

    // The notification service starts the application with the push whose notification the user
    // clicked.
    QCommandLineParser arguments;
    const QCommandLineOption openPush(QString::fromLatin1(ApplicationBus::openPushOption),
        u"Open the chat of a clicked notification's push (base64)."_s, u"push"_s);
    arguments.addOption(openPush);
    // Options of other layers (the web engine's) are not errors here.
    arguments.parse(QCoreApplication::arguments());

    VoderiApp app;
    LaunchRequest request;
    request.activationToken = qEnvironmentVariable(ApplicationBus::activationTokenVariable);
    if (arguments.isSet(openPush))
        request.push = QByteArray::fromBase64(arguments.value(openPush).toLatin1());
    // From the event loop: the windows open only once this start holds the application's bus name.
    QMetaObject::invokeMethod(
        &app, [&app, request] { runDetached(launch(app, request)); }, Qt::QueuedConnection);
    return QGuiApplication::exec();
}
