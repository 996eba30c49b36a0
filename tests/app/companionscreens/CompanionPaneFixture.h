#pragma once

#include "JsonEdit.h"
#include "LoopbackListener.h"
#include "MarkupSeed.h"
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

// The application with one server, a voderi-sim whose names, reasons and errors hold markup, and
// its settings window open on the companion pane. Used by the pane's test and its gallery.
struct CompanionPaneFixture
{
    // Texts a server or a user chose, each with markup that must show as it is. The connection's
    // and the bots' names show in the main window too, whose lists crash on an image tag in Qt 6.4
    // until they use the plain-text controls; the texts only the pane shows (versions, reasons,
    // errors) are the markup seed's, image, link and all (markupText()).
    static QString connectionName() { return QStringLiteral("<i>Home</i> & Q&A &amp; \u202Elab"); }
    static QString coderName() { return QStringLiteral("<i>Coder</i> & Q&A"); }
    static QString writerName() { return QStringLiteral("\u202EWriter &amp; <u>notes</u>"); }
    static constexpr auto token = "pane-token-4d1e";

    // What the markup in the server's texts points at: nothing may reach it.
    LoopbackListener listener;
    std::unique_ptr<SimServer> sim;
    std::unique_ptr<VoderiApp> app;
    ServerConnection connection;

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
    // settings window's companion pane; returns once the pane has read the companion.
    void open()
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
        model().setSettingsPane(QStringLiteral("companion"));
        // The tests' offscreen display cannot stack windows; the settings window asks it to.
        if (QGuiApplication::platformName() == u"offscreen")
            QTest::ignoreMessage(QtWarningMsg, "This plugin does not support raise()");
        app->openSettings();
        QVERIFY(spinUntil([&] { return app->settingsWindow() && app->settingsWindow()->isExposed(); }));
        QVERIFY(spinUntil([] { return QuickTestSupport::isShown(QStringLiteral("companion.refresh")); }));
        settle();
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
