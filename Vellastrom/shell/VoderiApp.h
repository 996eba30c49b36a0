#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AppModel;
class DesktopActiveRule;
class AppUpdater;
class ApplicationActivity;
class NotificationAppDelegate;

// The application: its long-lived state (the application model on the standard user defaults
// and keyring, the updater and the activity tracker, each created once when first needed), its
// two windows (the main window and the settings window) with their menu
// commands, and the desktop-active rule that tells the application model whether the desktop is
// in use.
class VoderiApp : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("There is one application")

public:
    explicit VoderiApp(QObject *parent = nullptr);
    ~VoderiApp() override;

    // Launching has finished: the delegate starts following the active state and the main window
    // opens.
    void start();

    AppModel &model();
    AppUpdater &updater();
    ApplicationActivity &applicationActivity();
    NotificationAppDelegate &notificationDelegate() { return *m_notificationDelegate; }

    QQmlApplicationEngine &engine() { return m_engine; }
    QQuickWindow *mainWindow() const { return m_mainWindow; }
    QQuickWindow *settingsWindow() const { return m_settingsWindow; }

    // Opens the settings window, or brings it to the front.
    Q_INVOKABLE void openSettings();

private:
    QQuickWindow *createWindow(const QString &url, const QVariantMap &properties);
    // A chat opens from a notification: the main window shows, comes to the front and takes the
    // focus, with the notification server's activation token when it sent one.
    void bringMainWindowForward(const QString &activationToken);
    void setDesktopActive(bool active);

    QQmlApplicationEngine m_engine;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<NotificationAppDelegate> m_notificationDelegate;
    std::unique_ptr<AppUpdater> m_updater;
    ApplicationActivity *m_applicationActivity = nullptr;
    std::unique_ptr<DesktopActiveRule> m_desktopActiveRule;
    QPointer<QQuickWindow> m_mainWindow;
    QPointer<QQuickWindow> m_settingsWindow;
    QPointer<QQuickWindow> m_updateWindow;
};
