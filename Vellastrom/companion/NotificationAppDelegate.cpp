#include "companion/NotificationAppDelegate.h"

#include "companion/ApplicationActivity.h"

#include <QGuiApplication>

NotificationAppDelegate::NotificationAppDelegate(QObject *parent)
    : QObject(parent)
{ }

void NotificationAppDelegate::applicationDidFinishLaunching()
{
    const auto follow
        = [](Qt::ApplicationState state) { ApplicationActivity::shared().setActive(state == Qt::ApplicationActive); };
    follow(QGuiApplication::applicationState());
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, follow);
}
