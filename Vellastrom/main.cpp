// vellastrom: the desktop application.
#include "shell/UpdateSettings.h"
#include "shell/VoderiApp.h"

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
    QGuiApplication::setDesktopFileName(u"co.brisvel.Corvanel"_s);
    QQuickStyle::setStyle(u"Fusion"_s);

    VoderiApp app;
    app.start();
    if (!app.mainWindow())
        return 1;
    return QGuiApplication::exec();
}
