// Server texts with markup in the running application: voderi-sim serves a seed whose every text
// holds markup pointing at a loopback listener (MarkupSeed), the saved connection is named with
// markup too, and each row opens one screen, menu or dialog of the application's own windows.
// A row passes when nothing crashed, nothing reached the listener, and no text item reads the
// markup (QuickTestSupport::richTextItems()). Any QML warning fails. A mail link in a reply that
// asks for an attachment reaches the desktop with its ordinary fields only.
#include "LoopbackListener.h"
#include "MarkupSeed.h"
#include "QuickTestSupport.h"
#include "RichTextWalk.h"
#include "RunTask.h"
#include "SimCommandMethods.h"
#include "SimFixture.h"
#include "defaults/SettingsUserDefaults.h"
#include "model/AppModel.h"
#include "model/ServerWorkspace.h"
#include "shell/VoderiApp.h"
#include "text/FileNameText.h"
#include "text/UuidText.h"

#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;
using QuickTestSupport::click;
using QuickTestSupport::findItem;
using QuickTestSupport::findObject;
using QuickTestSupport::isShown;
using QuickTestSupport::typeInto;

namespace {

// How long a step may take on a slow, busy machine: the chat screen starts a web engine.
constexpr std::chrono::seconds patience(30);

// Takes the mail links the application hands to the desktop instead of a mail program.
class MailOpener : public QObject
{
    Q_OBJECT

public:
    MailOpener() { QDesktopServices::setUrlHandler(u"mailto"_s, this, "open"); }
    ~MailOpener() override { QDesktopServices::unsetUrlHandler(u"mailto"_s); }

    QStringList opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url.toString()); }
};

// The application on the markup seed, with one saved connection named with markup, showing that
// server's workspace.
struct MarkupApp
{
    MailOpener mail;
    LoopbackListener listener;
    MarkupSeed markup{listener.url()};
    SimFixture sim;
    std::unique_ptr<VoderiApp> app;
    QTemporaryDir folder;

    void start()
    {
        sim.sim->data() = SimData::fromSeed(markup.seed());
        sim.sim->commands().setScenario(markup.commandScenario());
        app = std::make_unique<VoderiApp>();
        QuickTestSupport::prepareEngine(app->engine());
        app->start();
        QVERIFY(app->mainWindow());
        QVERIFY(QTest::qWaitForWindowExposed(app->mainWindow()));
        QVERIFY(spinUntil([&] { return !app->model().isLoadingConnections(); }, patience));

        ServerConnection connection = sim.connection();
        connection.name = markup.text(u"connection name"_s);
        const auto client = sim.server();
        const QList<AgentProfile> profiles = runTask(client->profiles());
        runTask(app->model().saveConnection(connection, SimFixture::tokenCredentials(), client, profiles));
        QVERIFY(spinUntil([] { return isShown(u"sidebar.chats"_s); }, patience));
        app->mainWindow()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(app->mainWindow()));
    }

    // Clicks the item once it is shown, enabled and in place, and, for a control that follows the
    // pointer, once the pointer is seen over it: on a busy machine a menu that has just opened may
    // not take the first press yet, and closes on it instead.
    void clickWhenShown(const QString &objectName)
    {
        std::optional<QPointF> last;
        QVERIFY2(spinUntil(
                     [&] {
                         QQuickItem *item = findItem(objectName);
                         if (!item || !isShown(item) || !item->isEnabled() || item->width() <= 0)
                             return false;
                         const QPointF place = item->mapToScene(QPointF());
                         const bool settled = last == place;
                         last = place;
                         return settled;
                     },
                     patience),
            qPrintable(objectName));
        QQuickItem *item = findItem(objectName);
        if (item->property("hoverEnabled").toBool()) {
            const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
            int nudge = 0;
            QVERIFY2(spinUntil(
                         [&] {
                             // Alternating positions, as a move to where the pointer already is
                             // may be dropped.
                             QTest::mouseMove(item->window(), centre + QPoint(nudge++ % 2, 0));
                             return item->property("hovered").toBool();
                         },
                         patience),
                qPrintable(objectName));
        }
        click(item);
    }

    void waitUntilShown(const QString &objectName)
    {
        QVERIFY2(spinUntil([&] { return isShown(objectName); }, patience), qPrintable(objectName));
    }

    // Waits until the plain-text control of that objectName shows the text.
    void waitUntilShows(const QString &objectName, const QString &text)
    {
        waitUntilShown(objectName);
        QVERIFY2(spinUntil([&] { return findObject(objectName)->property("plainText").toString() == text; }, patience),
            qPrintable(objectName));
    }

    void showChats()
    {
        clickWhenShown(u"sidebar.chats"_s);
        waitUntilShown(u"chat.row.coder."_s + QString::fromLatin1(MarkupSeed::chat));
    }

    // The seeded chat with every kind of message, loaded.
    void openChat()
    {
        showChats();
        clickWhenShown(u"chat.row.coder."_s + QString::fromLatin1(MarkupSeed::chat));
        waitUntilShown(u"chat.model"_s);
        QVERIFY(spinUntil([] { return findObject(u"chat.model"_s)->property("enabled").toBool(); }, patience));
    }

    void send(const QString &prompt)
    {
        typeInto(u"chat.composer"_s, prompt);
        QTest::keyClick(app->mainWindow(), Qt::Key_Return);
    }

    void openSettings(const QString &pane)
    {
        app->openSettings();
        QVERIFY(spinUntil([&] { return app->settingsWindow() && app->settingsWindow()->isVisible(); }, patience));
        app->settingsWindow()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(app->settingsWindow()));
        clickWhenShown(u"settings.tab."_s + pane);
    }

    // Clicks the first link of that kind in the transcript's page, again until the page has drawn it
    // and the click has come through.
    void clickLinkInTranscript(const QString &selector, const std::function<bool()> &cameThrough)
    {
        QObject *web = findObject(u"chat.transcript.web"_s);
        QVERIFY(web);
        const QString script = u"document.querySelector('%1')?.click()"_s.arg(selector);
        const QDeadlineTimer deadline(patience);
        while (!cameThrough() && !deadline.hasExpired()) {
            QVERIFY(QMetaObject::invokeMethod(web, "runJavaScript", Q_ARG(QString, script)));
            spinUntil(cameThrough, std::chrono::milliseconds(500));
        }
        QVERIFY2(cameThrough(), qPrintable(selector));
    }

    void dropFile(const QString &name)
    {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a file");
        file.close();
        QObject *imports = findObject(u"chat.composer.imports"_s);
        QVERIFY(imports);
        bool taken = false;
        const QVariantList files{QVariantMap{{u"url"_s, QUrl::fromLocalFile(file.fileName())}}};
        QVERIFY(QMetaObject::invokeMethod(
            imports, "importDropped", Q_RETURN_ARG(bool, taken), Q_ARG(QVariantList, files), Q_ARG(bool, true)));
        QVERIFY(taken);
    }
};

using Opening = std::function<void(MarkupApp &)>;

} // namespace

Q_DECLARE_METATYPE(Opening)

class MarkupTextsTest : public QObject
{
    Q_OBJECT

public:
    // The workspace shows chats, and with them the transcript's web view.
    static void initMain() { QtWebEngineQuick::initialize(); }

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(u"Fusion"_s); }

    void init()
    {
        QFile::remove(SettingsUserDefaults::standardFilePath());
        QuickTestSupport::takeWarnings();
        QuickTestSupport::failOnAnyWarning();
    }

    void everyScreenShowsServerTextsAsText_data()
    {
        QTest::addColumn<Opening>("open");
        QTest::newRow("sidebar and workspace") << Opening([](MarkupApp &) {});
        QTest::newRow("sidebar's server menu") << Opening([](MarkupApp &a) {
            a.clickWhenShown(u"sidebar.connectionMenu"_s);
            a.waitUntilShown(u"sidebar.connection."_s + uuidText(a.app->model().connections().first().id));
        });
        QTest::newRow("chat list and search") << Opening([](MarkupApp &a) {
            a.showChats();
            typeInto(u"chats.search"_s, u"w"_s);
            a.waitUntilShown(u"chat.row.coder."_s + QString::fromLatin1(MarkupSeed::chat));
        });
        QTest::newRow("archived chats") << Opening([](MarkupApp &a) {
            a.showChats();
            a.clickWhenShown(u"chats.archived"_s);
            a.waitUntilShown(u"archive.row.coder."_s + QString::fromLatin1(MarkupSeed::archivedChat));
        });
        QTest::newRow("chat screen with its header") << Opening([](MarkupApp &a) { a.openChat(); });
        QTest::newRow("bot picker of a new chat") << Opening([](MarkupApp &a) {
            a.showChats();
            QTest::keyClick(a.app->mainWindow(), Qt::Key_N, Qt::ControlModifier);
            a.clickWhenShown(u"chat.botPicker"_s);
            a.waitUntilShown(u"chat.botPicker."_s + QString::fromUtf8(MarkupSeed::markupBot));
        });
        QTest::newRow("options menu") << Opening([](MarkupApp &a) {
            a.openChat();
            a.clickWhenShown(u"chat.options"_s);
            a.waitUntilShown(u"chat.options.title"_s);
        });
        QTest::newRow("model picker") << Opening([](MarkupApp &a) {
            a.openChat();
            a.clickWhenShown(u"chat.model"_s);
            a.waitUntilShown(u"model.provider.markup"_s);
        });
        QTest::newRow("icon editor's title") << Opening([](MarkupApp &a) {
            a.openChat();
            a.clickWhenShown(u"chat.options"_s);
            a.clickWhenShown(u"chat.customizeIcon"_s);
            a.waitUntilShown(u"bots.appearance.title"_s);
        });
        QTest::newRow("bot settings' title") << Opening([](MarkupApp &a) {
            a.openChat();
            a.clickWhenShown(u"chat.options"_s);
            a.clickWhenShown(u"chat.botSettings"_s);
            a.waitUntilShown(u"bots.settings.title"_s);
        });
        QTest::newRow("command output and its sheet") << Opening([](MarkupApp &a) {
            a.openChat();
            a.send(u"/markup"_s);
            a.clickWhenShown(u"chat.commandOutput.view"_s);
            a.waitUntilShown(u"chat.commandOutputSheet.title"_s);
        });
        QTest::newRow("approval card") << Opening([](MarkupApp &a) {
            a.openChat();
            a.send(QString::fromLatin1(MarkupSeed::approvalPrompt));
            a.waitUntilShown(u"chat.approval.description"_s);
        });
        QTest::newRow("secure input card") << Opening([](MarkupApp &a) {
            a.openChat();
            a.send(QString::fromLatin1(MarkupSeed::secretPrompt));
            a.waitUntilShown(u"chat.secureInput.variable"_s);
        });
        QTest::newRow("attachment named with an override") << Opening([](MarkupApp &a) {
            a.openChat();
            a.dropFile(MarkupSeed::attachmentName);
            a.waitUntilShown(u"attachment.remove."_s + visibleFileName(MarkupSeed::attachmentName));
        });
        QTest::newRow("mail link asking for an attachment") << Opening([](MarkupApp &a) {
            a.openChat();
            a.clickLinkInTranscript(u"a[href^=\"mailto:\"]"_s, [&] { return !a.mail.opened.isEmpty(); });
            a.mail.opened.removeDuplicates();
            QCOMPARE(a.mail.opened, QStringList{u"mailto:someone@example.com?subject=Hi"_s});
        });
        QTest::newRow("jobs with the filter menu and inspector") << Opening([](MarkupApp &a) {
            a.clickWhenShown(u"sidebar.jobs"_s);
            a.clickWhenShown(u"jobs.row.0"_s);
            a.waitUntilShown(u"jobs.inspector"_s);
            a.clickWhenShown(u"jobs.filter"_s);
            a.waitUntilShown(u"jobs.filter."_s + QString::fromUtf8(MarkupSeed::markupBot));
        });
        QTest::newRow("saved server picker") << Opening([](MarkupApp &a) {
            a.openSettings(u"servers"_s);
            a.clickWhenShown(u"settings.servers.picker"_s);
            a.waitUntilShows(u"settings.servers.picker.row.0"_s, a.markup.text(u"connection name"_s));
        });
        QTest::newRow("connection editor") << Opening([](MarkupApp &a) {
            a.openSettings(u"servers"_s);
            a.clickWhenShown(u"settings.servers.edit"_s);
            a.waitUntilShown(u"connection.name"_s);
        });
        QTest::newRow("agent picker") << Opening([](MarkupApp &a) {
            a.openSettings(u"agents"_s);
            a.clickWhenShown(u"settings.agents.picker"_s);
            a.waitUntilShows(u"settings.agents.picker.row.0"_s, a.markup.text(u"bot name"_s));
            a.waitUntilShows(u"settings.agents.picker.row.1"_s, QString::fromUtf8(MarkupSeed::markupBot));
        });
        QTest::newRow("general pane") << Opening([](MarkupApp &a) { a.openSettings(u"general"_s); });
        QTest::newRow("error alert") << Opening([](MarkupApp &a) {
            // A load that ends clears the server's error, and with it the alert.
            ServerWorkspace *server = a.app->model().currentServer();
            QVERIFY(spinUntil([&] { return !server->isLoading(); }, patience));
            server->setError(a.markup.text(u"error"_s));
            a.waitUntilShows(u"errorAlert.message"_s, a.markup.text(u"error"_s));
        });
    }

    void everyScreenShowsServerTextsAsText()
    {
        QFETCH(Opening, open);
        QFile::remove(SettingsUserDefaults::standardFilePath());
        MarkupApp markupApp;
        markupApp.start();
        if (QTest::currentTestFailed())
            return;
        open(markupApp);
        if (QTest::currentTestFailed())
            return;
        // Time for any picture a text names to be asked for.
        QTest::qWait(300);
        QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
        QCOMPARE(markupApp.listener.requests(), QStringList());
        markupApp.app.reset();
        drainEvents();
        QCOMPARE(markupApp.listener.requests(), QStringList());
        QCOMPARE(QuickTestSupport::takeWarnings(), QStringList());
    }
};

QTEST_MAIN(MarkupTextsTest)
#include "tst_markuptexts.moc"
