// vellastrom: the desktop application.
#include "UpdateSettings.h"
#include "VoderiApp.h"

#include <QGuiApplication>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(VellastromPlugin)

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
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
