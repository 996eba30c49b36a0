#pragma once

#include "JsonEdit.h"
#include "LoopbackListener.h"
#include "MarkupSeed.h"
#include "PanePushServices.h"
#include "QuickTestSupport.h"
#include "RichTextWalk.h"
#include "RunTask.h"
#include "SecretLog.h"
#include "SimCompanion.h"
#include "SimGatewayRestart.h"
#include "SimServer.h"
#include "api/DashboardServer.h"
#include "bots/BotAppearanceStore.h"
#include "companion/AvatarSyncState.h"
#include "companion/CompanionModel.h"
#include "defaults/SettingsUserDefaults.h"
#include "model/AppModel.h"
#include "model/ServerWorkspace.h"
#include "shell/VoderiApp.h"
#include "text/UuidText.h"

#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

// Scrolls the pane so that the item lies inside its window, as a person would before clicking it.
inline void scrollIntoView(QQuickItem *item)
{
    QQuickItem *flickable = item->parentItem();
    while (flickable && !flickable->inherits("QQuickFlickable"))
        flickable = flickable->parentItem();
    if (!flickable)
        return;
    const auto *content = flickable->property("contentItem").value<QQuickItem *>();
    const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
    const qreal room = flickable->height() - item->height();
    const qreal contentY = flickable->property("contentY").toReal();
    if (top < contentY || top > contentY + room) {
        const qreal highest = std::max<qreal>(0, flickable->property("contentHeight").toReal() - flickable->height());
        flickable->setProperty("contentY", std::clamp<qreal>(top - room / 2, 0, highest));
    }
}

// Waits until the item has stayed in place for a few frames: the pane's layouts place their
// rows when the window next polishes, after a section has come or gone.
inline void waitForLayout(const QQuickItem *item)
{
    QPointF last(-1, -1);
    int steady = 0;
    while (steady < 3) {
        QTest::qWait(20);
        const QPointF now = item->mapToScene(QPointF(0, 0));
        steady = now == last ? steady + 1 : 0;
        last = now;
    }
}

// The pane's controls, found by objectName.

inline QString text(const QString &objectName)
{
    QObject *object = QuickTestSupport::findObject(objectName);
    return object ? object->property("text").toString() : QStringLiteral("<missing %1>").arg(objectName);
}

inline bool isEnabled(const QString &objectName)
{
    const QQuickItem *item = QuickTestSupport::findItem(objectName);
    return item && item->isEnabled();
}

// Whether the popup of that objectName is open.
inline bool isOpen(const QString &objectName)
{
    const QObject *popup = QuickTestSupport::findObject(objectName);
    return popup && popup->property("opened").toBool();
}

// Clicks a button of the pane once it takes clicks: the workspace window's own companion refresh
// may be running.
inline void clickEnabled(const QString &objectName)
{
    QVERIFY2(spinUntil([&] { return QuickTestSupport::isShown(objectName) && isEnabled(objectName); }),
        qPrintable(objectName));
    scrollIntoView(QuickTestSupport::findItem(objectName));
    waitForLayout(QuickTestSupport::findItem(objectName));
    QuickTestSupport::click(QuickTestSupport::findItem(objectName));
}

// Clicks a button inside an alert once the alert has come up.
inline void confirm(const QString &alert, const QString &button)
{
    QVERIFY(spinUntil([&] { return isOpen(alert); }));
    waitForLayout(QuickTestSupport::findItem(button));
    QuickTestSupport::click(QuickTestSupport::findItem(button));
    QVERIFY(spinUntil([&] { return !isOpen(alert); }));
}

// The application with one server, a voderi-sim whose names, reasons and errors hold markup, and
// its settings window open on the companion pane. Used by the pane's test and its gallery.
struct CompanionPaneFixture
{
    // Names a server or a user chose: the markup seed's, image, link and all, which every window
    // shows as they are. The texts only the pane shows (versions, reasons, errors) are such texts
    // too (markupText()).
    QString connectionName() const { return markupText(QStringLiteral("connection")); }
    QString coderName() const { return markupText(QStringLiteral("coder name")); }
    QString writerName() const { return markupText(QStringLiteral("writer name")); }
    static constexpr auto token = "pane-token-4d1e";

    // What the markup in the server's texts points at: nothing may reach it.
    LoopbackListener listener;
    std::unique_ptr<SimServer> sim;
    std::unique_ptr<VoderiApp> app;
    ServerConnection connection;
    // The companion's push services once usePushServices() gave them.
    std::unique_ptr<PanePushServices> push;

    CompanionPaneFixture()
    {
        const JSONValue seed
            = JSONValue::parse(QStringLiteral(R"({
            "tokens": ["%1"],
            "profiles": [
                {"name": "coder", "display_name": %2},
                {"name": "writer", "display_name": %3},
                {"name": "default", "display_name": "Default"}
            ]
        })")
                                   .arg(QString::fromLatin1(token), QString::fromUtf8(JSONValue(coderName()).toJson()),
                                       QString::fromUtf8(JSONValue(writerName()).toJson()))
                                   .toUtf8());
        sim = std::make_unique<SimServer>(SimData::fromSeed(seed));
        sim->listen();
        connection = ServerConnection{QUuid::createUuid(), connectionName(), sim->baseUrl().toString()};
        QFile::remove(SettingsUserDefaults::standardFilePath());
    }

    ~CompanionPaneFixture()
    {
        app.reset();
        drainEvents();
        SecretLog::addSecrets(sim->issuedSecrets() + QStringList{QString::fromLatin1(token)});
    }

    // A server text of this kind holding every markup of the seed.
    QString markupText(const QString &kind) const { return MarkupSeed(listener.url()).text(kind); }
    // A server error whose detail is such a text.
    QByteArray markupError(const QString &kind) const
    {
        return JSONValue(JSONObject{{QStringLiteral("detail"), markupText(kind)}}).toJson();
    }

    // Every text on screen shows as plain text, and nothing was fetched for it.
    void verifyPlainText() const
    {
        QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
        QCOMPARE(listener.requests(), QStringList());
    }

    SimCompanion &plugin() { return sim->companion(); }
    AppModel &model() { return app->model(); }
    ServerWorkspace *server() { return model().currentServer(); }
    CompanionModel *companion() { return server()->companion(); }

    // Bot icons changed on this device, based on revision 1, while another device took them to
    // revision 3 on the server; stored before the application starts.
    void storeConflictingIcons(const QStringList &profileIDs)
    {
        AvatarSyncState state;
        for (const QString &profileID : profileIDs) {
            BotAppearance elsewhere = BotAppearance::initial(profileID);
            elsewhere.style = BotIconStyle::symbol;
            elsewhere.symbol
                = elsewhere.symbol == u"leaf.fill" ? QStringLiteral("moon.stars.fill") : QStringLiteral("leaf.fill");
            plugin().avatars().insert(profileID,
                JSONObject{{QStringLiteral("revision"), 3}, {QStringLiteral("appearance"), elsewhere.toJson()}});
        }
        for (const QString &profileID : profileIDs)
            state.save(BotAppearance::initial(profileID), profileID, 1);
        SettingsUserDefaults defaults(SettingsUserDefaults::standardFilePath());
        defaults.setValue(QStringLiteral("botAppearance.") + uuidText(connection.id) + QStringLiteral(".sync"),
            state.toJson().toJson());
    }

    // Starts the application, adds the server as the connection editor does and opens the
    // settings window on a pane, the companion's by default; returns once the companion pane has
    // read the companion (another pane reads nothing: the companion's stays hidden).
    void open(const QString &settingsPane = QStringLiteral("companion"))
    {
        app = std::make_unique<VoderiApp>();
        QuickTestSupport::prepareEngine(app->engine());
        app->start();
        QVERIFY(QTest::qWaitForWindowExposed(app->mainWindow()));
        QVERIFY(spinUntil([&] { return !model().isLoadingConnections(); }));
        const ServerCredentials credentials{ServerCredentials::Method::token, {}, {}, QString::fromLatin1(token)};
        const auto client = DashboardServer::create(connection, credentials);
        const QList<AgentProfile> profiles = runTask(client->profiles());
        runTask(model().saveConnection(connection, credentials, client, profiles));
        // Only the pane reads the companion: the workspace window's loop stays idle.
        QVERIFY(spinUntil([] { return QuickTestSupport::findObject(QStringLiteral("workspace.companionLifecycle")); }));
        QuickTestSupport::findObject(QStringLiteral("workspace.companionLifecycle"))->setProperty("enabled", false);
        model().setSettingsPane(settingsPane);
        // The tests' offscreen display cannot stack windows; the settings window asks it to.
        if (QGuiApplication::platformName() == u"offscreen")
            QTest::ignoreMessage(QtWarningMsg, "This plugin does not support raise()");
        app->openSettings();
        QVERIFY(spinUntil([&] { return app->settingsWindow() && app->settingsWindow()->isExposed(); }));
        if (settingsPane == u"companion")
            QVERIFY(spinUntil([] { return QuickTestSupport::isShown(QStringLiteral("companion.refresh")); }));
        settle();
    }

    // Gives the open pane's companion voderi-sim's relay and a push endpoint on loopback in place
    // of the application's push services.
    PanePushServices &usePushServices()
    {
        push = std::make_unique<PanePushServices>(*sim);
        push->installInto(companion());
        return *push;
    }

    // Waits until no companion operation runs and the pane has followed.
    void settle()
    {
        QVERIFY(spinUntil([&] {
            const CompanionModel *model = companion();
            return !model->isChecking() && !model->isInstalling() && !model->isRestarting()
                && !server()->appearances()->isSyncing();
        }));
        drainEvents();
    }
};
