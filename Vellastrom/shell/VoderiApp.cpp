#include "shell/VoderiApp.h"

#include "async/Clock.h"
#include "companion/ApplicationActivity.h"
#include "companion/NotificationAppDelegate.h"
#include "companion/PushNotifications.h"
#include "companion/StandardPushServices.h"
#include "defaults/SettingsUserDefaults.h"
#include "design/FileDialogs.h"
#include "design/SymbolImageProvider.h"
#include "keyring/SecretServiceItems.h"
#include "keyring/SecretServiceKeyring.h"
#include "model/AppModel.h"
#include "shell/AppUpdater.h"
#include "shell/DesktopActiveRule.h"
#include "shell/StandardUpdater.h"
#include "update/FeedUpdater.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

VoderiApp::VoderiApp(QObject *parent)
    : QObject(parent)
    , m_notificationDelegate(std::make_unique<NotificationAppDelegate>())
{
    // The module's qmldir (singletons included) lies at the root of the resources.
    m_engine.addImportPath(u"qrc:/"_s);
    SymbolImageProvider::installInto(m_engine);
    FileDialogs::installInto(m_engine);
    // Qt.quit() (File → Quit) ends the application. The engine makes this connection itself only
    // for what its own load() loads, and the windows here are made from components.
    connect(&m_engine, &QQmlEngine::quit, QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

VoderiApp::~VoderiApp()
{
    // The windows bind to the objects below: they go first.
    delete m_updateWindow;
    delete m_settingsWindow;
    delete m_mainWindow;
}

AppModel &VoderiApp::model()
{
    if (!m_model) {
        m_model = std::make_unique<AppModel>(
            std::make_shared<SettingsUserDefaults>(SettingsUserDefaults::standardFilePath()),
            CredentialStore(std::make_shared<SecretServiceKeyring>(std::make_shared<SecretServiceItems>())),
            Clock::system());
        m_model->setPushServices([clock = m_model->clock()] { return standardPushServices(clock); });
    }
    return *m_model;
}

AppUpdater &VoderiApp::updater()
{
    if (!m_updater)
        m_updater = std::make_unique<AppUpdater>(makeStandardUpdater());
    return *m_updater;
}

ApplicationActivity &VoderiApp::applicationActivity()
{
    if (!m_applicationActivity)
        m_applicationActivity = &ApplicationActivity::shared();
    return *m_applicationActivity;
}

void VoderiApp::start()
{
    m_notificationDelegate->applicationDidFinishLaunching();
    m_mainWindow = createWindow(u"qrc:/Vellastrom/shell/MainWindow.qml"_s,
        {{u"app"_s, QVariant::fromValue(this)}, {u"model"_s, QVariant::fromValue(&model())},
            {u"updater"_s, QVariant::fromValue(&updater())}});
    // The updater's window is built the first time it has something to show.
    if (auto *feedUpdater = qobject_cast<FeedUpdater *>(updater().controller())) {
        connect(feedUpdater, &FeedUpdater::phaseChanged, this, [this, feedUpdater] {
            if (feedUpdater->isWindowShown() && !m_updateWindow)
                m_updateWindow = createWindow(
                    u"qrc:/Vellastrom/shell/UpdateWindow.qml"_s, {{u"updater"_s, QVariant::fromValue(feedUpdater)}});
        });
    }
    connect(
        &PushNotifications::instance(), &PushNotifications::windowRequested, this, &VoderiApp::bringMainWindowForward);
    connect(m_notificationDelegate.get(), &NotificationAppDelegate::windowRequested, this,
        &VoderiApp::bringMainWindowForward);
    m_desktopActiveRule
        = std::make_unique<DesktopActiveRule>([this]() -> ApplicationActivity & { return applicationActivity(); },
            [this](bool active) { setDesktopActive(active); });
    if (m_mainWindow)
        m_desktopActiveRule->watch(m_mainWindow);
}

void VoderiApp::openSettings()
{
    if (!m_settingsWindow) {
        m_settingsWindow = createWindow(u"qrc:/Vellastrom/shell/SettingsWindow.qml"_s,
            {{u"app"_s, QVariant::fromValue(this)}, {u"model"_s, QVariant::fromValue(&model())},
                {u"updater"_s, QVariant::fromValue(&updater())}});
        if (!m_settingsWindow)
            return;
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->requestActivate();
}

void VoderiApp::bringMainWindowForward(const QString &activationToken)
{
    if (!m_mainWindow)
        return;
    // Qt's Wayland backend activates a window with the token this variable holds, so that a
    // compositor that prevents focus stealing lets it come forward.
    if (!activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    m_mainWindow->setWindowStates(m_mainWindow->windowStates() & ~Qt::WindowMinimized);
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->requestActivate();
}

QQuickWindow *VoderiApp::createWindow(const QString &url, const QVariantMap &properties)
{
    QQmlComponent component(&m_engine, QUrl(url));
    if (component.isError()) {
        // A fault of the application's own QML: say where.
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    QObject *object = component.createWithInitialProperties(properties);
    if (!object)
        return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window)
        delete object;
    return window;
}

// The model stores a changed value and restarts its desktop-activity heartbeat; an unchanged one
// does nothing.
void VoderiApp::setDesktopActive(bool active)
{
    model().setDesktopActive(active);
}
