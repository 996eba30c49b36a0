// The settings window's panes, driven by objectName in the running application: the tabs and the
// settings request, the Servers pane (add through the editor, pick, use, edit, remove, preview),
// the Agents pane (bots, selection, refresh and its failure, the icon sheet), the General pane and
// the companion pane without a server. Any QML warning fails the test.
#include "QuickTestSupport.h"
#include "RunTask.h"
#include "SimFixture.h"
#include "defaults/SettingsUserDefaults.h"
#include "model/AppModel.h"
#include "model/ServerWorkspace.h"
#include "shell/AboutInfo.h"
#include "shell/AppUpdater.h"
#include "shell/VoderiApp.h"
#include "text/UuidText.h"

#include <QFile>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;
using QuickTestSupport::click;
using QuickTestSupport::findItem;
using QuickTestSupport::findObject;
using QuickTestSupport::isShown;
using QuickTestSupport::typeInto;

namespace {

QString text(const QString &objectName)
{
    return findObject(objectName)->property("text").toString();
}

} // namespace

class SettingsPanesTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<VoderiApp> m_app;

    AppModel &model() { return m_app->model(); }

    void startApp()
    {
        m_app = std::make_unique<VoderiApp>();
        QuickTestSupport::prepareEngine(m_app->engine());
        m_app->start();
        QVERIFY(QTest::qWaitForWindowExposed(m_app->mainWindow()));
        QVERIFY(spinUntil([&] { return !model().isLoadingConnections(); }));
    }

    void openSettings(const QString &pane)
    {
        model().setSettingsPane(pane);
        m_app->openSettings();
        QVERIFY(spinUntil([&] { return m_app->settingsWindow() && m_app->settingsWindow()->isVisible(); }));
        m_app->settingsWindow()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_app->settingsWindow()));
    }

    // What the connection editor does once the form is filled in: sign in, list the bots, save.
    void addConnection(const SimFixture &sim, const QString &name)
    {
        ServerConnection connection = sim.connection();
        connection.name = name;
        const auto client = sim.server();
        const QList<AgentProfile> profiles = runTask(client->profiles());
        runTask(model().saveConnection(connection, SimFixture::tokenCredentials(), client, profiles));
    }

    // Chooses an entry of a combo box as the user does.
    static void choose(const QString &objectName, int index)
    {
        QObject *box = findObject(objectName);
        QVERIFY2(box, qPrintable(objectName));
        QQmlExpression activate(qmlContext(box), box, u"currentIndex = %1; activated(%1)"_s.arg(index));
        activate.evaluate();
        QVERIFY(!activate.hasError());
    }

    // Opens a combo box's list as the user does and returns the texts its rows show.
    static QStringList openList(const QString &objectName)
    {
        auto *box = qobject_cast<QQuickItem *>(findObject(objectName));
        if (!box)
            return {};
        click(box);
        QObject *popup = box->property("popup").value<QObject *>();
        if (!popup || !spinUntil([&] { return popup->property("opened").toBool(); }))
            return {};
        QQmlExpression rows(qmlContext(box), box,
            u"[...Array(count).keys()].map(i => popup.contentItem.itemAtIndex(i))"
            u".map(row => !row ? '?' : row.plainText !== undefined ? row.plainText : row.text)"_s);
        const QStringList texts = rows.evaluate().toStringList();
        return rows.hasError() ? QStringList{rows.error().toString()} : texts;
    }

    // Clicks a row of the open list of a combo box.
    static void clickRow(const QString &objectName, int index)
    {
        QObject *box = findObject(objectName);
        QQmlExpression row(qmlContext(box), box, u"popup.contentItem.itemAtIndex(%1)"_s.arg(index));
        auto *item = row.evaluate().value<QQuickItem *>();
        QVERIFY(item);
        click(item);
    }

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(u"Fusion"_s); }

    void init()
    {
        QFile::remove(SettingsUserDefaults::standardFilePath());
        QuickTestSupport::takeWarnings();
        QuickTestSupport::failOnAnyWarning();
    }

    void cleanup()
    {
        m_app.reset();
        drainEvents();
        QCOMPARE(QuickTestSupport::takeWarnings(), QStringList());
    }

    void aboutTexts_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("guide");
        QTest::newRow("none") << QString() << QString();
        QTest::newRow("site") << u"https://docs.example"_s
                              << u"https://docs.example/docs/user-guide/features/web-dashboard"_s;
        QTest::newRow("site below a path") << u"https://example.org/voderi"_s
                                           << u"https://example.org/voderi/docs/user-guide/features/web-dashboard"_s;
        QTest::newRow("not https") << u"http://docs.example"_s << QString();
        QTest::newRow("not an address") << u"docs"_s << QString();
    }

    void aboutTexts()
    {
        QFETCH(QString, site);
        QFETCH(QString, guide);
        QCOMPARE(AboutInfo::dashboardGuideURL(site).toString(), guide);
        QCOMPARE(AboutInfo::versionLine(u"1.2"_s, u"34"_s), u"Version 1.2 (34)"_s);
        QCOMPARE(AboutInfo::versionLine(u"1.2"_s, QString()), u"Version 1.2 ()"_s);
    }

    void tabsFollowTheModelAndTheRequestOpensServers()
    {
        startApp();
        openSettings(u"general"_s);
        QVERIFY(spinUntil([] { return isShown(u"settings.general.preview"_s); }));
        // The desktop adds the application's name: "Settings — Vellastrom".
        QCOMPARE(m_app->settingsWindow()->title(), u"Settings"_s);
        click(findItem(u"settings.tab.agents"_s));
        QCOMPARE(model().settingsPane(), u"agents"_s);
        QVERIFY(spinUntil([] { return isShown(u"settings.agents.noServer"_s); }));
        click(findItem(u"settings.tab.companion"_s));
        QVERIFY(spinUntil([] { return isShown(u"companion.noServer"_s); }));

        model().setShowingSettings(true);
        QCOMPARE(model().settingsPane(), u"servers"_s);
        QVERIFY(spinUntil([] { return isShown(u"settings.servers.add"_s); }));
        // No saved server yet: the invitation, no picker, nothing to edit or remove.
        QVERIFY(isShown(u"settings.servers.emptyText"_s));
        QVERIFY(!isShown(u"settings.servers.picker"_s));
        QVERIFY(!isShown(u"settings.servers.edit"_s));
        QVERIFY(!isShown(u"settings.servers.remove"_s));
    }

    void serversAddPickUseEditAndRemove()
    {
        SimFixture first;
        SimFixture second;
        startApp();
        openSettings(u"servers"_s);

        // Added through the editor: saved, current, shown as the current server.
        click(findItem(u"settings.servers.add"_s));
        QVERIFY(spinUntil([] { return isShown(u"connection.name"_s); }));
        typeInto(u"connection.name"_s, u"First"_s);
        typeInto(u"connection.url"_s, first.sim->baseUrl().toString());
        typeInto(u"connection.username"_s, QString::fromLatin1(SimFixture::username));
        typeInto(u"connection.password"_s, QString::fromLatin1(SimFixture::password));
        click(findItem(u"connection.signIn"_s));
        QVERIFY(spinUntil([] { return isShown(u"settings.servers.status"_s); }));
        QVERIFY(spinUntil([] { return !isShown(u"connection.name"_s); }));
        QCOMPARE(text(u"settings.servers.address.value"_s), first.sim->baseUrl().toString());
        QVERIFY(isShown(u"settings.servers.dashboard"_s));

        // A second one saved elsewhere becomes current: the pane follows.
        addConnection(second, u"Second"_s);
        QVERIFY(
            spinUntil([&] { return text(u"settings.servers.address.value"_s) == second.sim->baseUrl().toString(); }));
        QVERIFY(isShown(u"settings.servers.status"_s));

        // Picking the first shows it without making it current; "Use this server" does.
        choose(u"settings.servers.picker"_s, 0);
        QVERIFY(
            spinUntil([&] { return text(u"settings.servers.address.value"_s) == first.sim->baseUrl().toString(); }));
        QVERIFY(isShown(u"settings.servers.use"_s));
        QCOMPARE(model().selectedConnection()->name, u"Second"_s);
        click(findItem(u"settings.servers.use"_s));
        QVERIFY(spinUntil([] { return isShown(u"settings.servers.status"_s); }));
        QCOMPARE(model().selectedConnection()->name, u"First"_s);

        // Edit opens the editor on that connection.
        click(findItem(u"settings.servers.edit"_s));
        QVERIFY(spinUntil([] { return isShown(u"connection.name"_s) && text(u"connection.name"_s) == u"First"_s; }));
        click(findItem(u"connection.cancel"_s));
        QVERIFY(spinUntil([] { return !isShown(u"connection.name"_s); }));

        // Removed after confirming: the remaining connection is shown, and current.
        click(findItem(u"settings.servers.remove"_s));
        QVERIFY(spinUntil([] { return isShown(u"connection.remove"_s); }));
        click(findItem(u"connection.remove"_s));
        QVERIFY(spinUntil([&] { return model().connections().size() == 1; }));
        QVERIFY(
            spinUntil([&] { return text(u"settings.servers.address.value"_s) == second.sim->baseUrl().toString(); }));
        QVERIFY(spinUntil([] { return isShown(u"settings.servers.status"_s); }));

        // In preview mode only adding stays.
        model().enterPreview();
        QVERIFY(spinUntil([] { return !isShown(u"settings.servers.edit"_s); }));
        QVERIFY(!isShown(u"settings.servers.remove"_s));
        QVERIFY(!isShown(u"settings.servers.dashboard"_s));
        QVERIFY(isShown(u"settings.servers.add"_s));
    }

    void agentsPaneShowsAndSelectsTheBots()
    {
        SimFixture sim;
        startApp();
        addConnection(sim, u"Lab"_s);
        QVERIFY(spinUntil([&] { return model().currentServer() && model().currentServer()->selectedWorkspace(); }));
        openSettings(u"agents"_s);
        QVERIFY(spinUntil([] { return isShown(u"settings.agents.profileID"_s); }));
        QCOMPARE(findObject(u"settings.agents.picker"_s)->property("currentText").toString(), u"Coder"_s);
        QCOMPARE(text(u"settings.agents.model.value"_s), u"sim-large"_s);

        // The list names every bot; another one for the whole workspace, one without a model.
        QCOMPARE(openList(u"settings.agents.picker"_s), QStringList({u"Coder"_s, u"writer"_s}));
        clickRow(u"settings.agents.picker"_s, 1);
        QVERIFY(spinUntil([] { return text(u"settings.agents.profileID.value"_s) == u"writer"_s; }));
        QCOMPARE(model().currentServer()->selectedProfileID(), u"writer"_s);
        QCOMPARE(text(u"settings.agents.model.value"_s), u"Server default"_s);

        // A refresh: disabled while it runs; a failure shows below, the next refresh clears it. The
        // list closes and the loads the choice started end before the first click.
        QObject *pickerList = findObject(u"settings.agents.picker"_s)->property("popup").value<QObject *>();
        QVERIFY(spinUntil([&] {
            return !pickerList->property("visible").toBool()
                && findObject(u"settings.agents.refresh"_s)->property("enabled").toBool();
        }));
        sim.sim->injectFault(SimFault::delay(300), 1, u"api/profiles"_s, "GET");
        click(findItem(u"settings.agents.refresh"_s));
        QVERIFY(spinUntil([] { return !findObject(u"settings.agents.refresh"_s)->property("enabled").toBool(); }));
        QVERIFY(spinUntil([] { return findObject(u"settings.agents.refresh"_s)->property("enabled").toBool(); }));
        sim.sim->injectFault(SimFault::withStatus(500), 1, u"api/profiles"_s, "GET");
        click(findItem(u"settings.agents.refresh"_s));
        QVERIFY(spinUntil([] { return isShown(u"settings.agents.error"_s); }));
        QVERIFY(!text(u"settings.agents.error"_s).isEmpty());
        click(findItem(u"settings.agents.refresh"_s));
        QVERIFY(spinUntil([] { return !isShown(u"settings.agents.error"_s); }));

        // Customize… opens the icon editor for the selected bot, loaded, Save offered; closing it
        // returns.
        click(findItem(u"settings.agents.customize"_s));
        QVERIFY(spinUntil([] { return findObject(u"botIcon.editor"_s); }));
        QObject *editor = findObject(u"botIcon.editor"_s);
        QVERIFY(spinUntil([&] { return editor->property("opened").toBool(); }));
        QCOMPARE(editor->property("name").toString(), u"writer"_s);
        QCOMPARE(editor->property("profileID").toString(), u"writer"_s);
        QCOMPARE(findObject(u"botIcon.name"_s)->property("plainText").toString(), u"writer"_s);
        QVERIFY(isShown(u"botIcon.save"_s));
        QVERIFY(findItem(u"botIcon.save"_s)->isEnabled());
        QTest::keyClick(m_app->settingsWindow(), Qt::Key_Escape);
        QVERIFY(spinUntil([] { return !findObject(u"botIcon.editor"_s); }));

        // In preview mode the sample bots can be chosen, not reloaded.
        model().enterPreview();
        QVERIFY(spinUntil([] { return isShown(u"settings.agents.profileID"_s); }));
        QVERIFY(!findObject(u"settings.agents.refresh"_s)->property("enabled").toBool());
        QVERIFY(findObject(u"settings.agents.customize"_s)->property("enabled").toBool());
    }

    void generalPane()
    {
        startApp();
        openSettings(u"general"_s);
        QVERIFY(spinUntil([] { return isShown(u"settings.general.version"_s); }));
        QCOMPARE(text(u"settings.general.version"_s), AboutInfo::versionLine());
        // This build names no documentation site.
        QCOMPARE(isShown(u"settings.general.guide"_s), !AboutInfo::dashboardGuideURL().isEmpty());

        QCOMPARE(text(u"settings.general.preview"_s), u"Explore a preview"_s);
        click(findItem(u"settings.general.preview"_s));
        QVERIFY(spinUntil([&] { return model().isPreview(); }));
        QCOMPARE(text(u"settings.general.preview"_s), u"Leave preview"_s);
        // The companion pane has nothing to show for the sample server.
        click(findItem(u"settings.tab.companion"_s));
        QVERIFY(spinUntil([] { return isShown(u"companion.noServer"_s); }));
        click(findItem(u"settings.tab.general"_s));
        QVERIFY(spinUntil([] { return isShown(u"settings.general.preview"_s); }));
        click(findItem(u"settings.general.preview"_s));
        QVERIFY(spinUntil([&] { return !model().isPreview(); }));

        // Downloads follow checks: off with them, back as they were.
        AppUpdater &updater = m_app->updater();
        updater.setAutomaticallyChecksForUpdates(true);
        QVERIFY(spinUntil([] { return findObject(u"app.automaticUpdateDownloads"_s)->property("enabled").toBool(); }));
        click(findItem(u"app.automaticUpdateChecks"_s));
        QVERIFY(!updater.automaticallyChecksForUpdates());
        QVERIFY(!findObject(u"app.automaticUpdateDownloads"_s)->property("enabled").toBool());
        click(findItem(u"app.automaticUpdateChecks"_s));
        QVERIFY(updater.automaticallyChecksForUpdates());
    }
};

QTEST_MAIN(SettingsPanesTest)
#include "tst_settingspanes.moc"
