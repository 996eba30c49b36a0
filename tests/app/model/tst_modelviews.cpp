/*
 * Loads connection QML into a real window, drives it with key presses and clicks, and checks the
 * resulting model state or emitted signals. ViewHost owns the engine, window and root object for
 * the two form tests, while the last test builds a windowless QML object to read and write the
 * models through bindings. In the tests that use the application model, the fixture is declared
 * before the QML side, so the views are destroyed before the model they point to. Waits spin the
 * event loop until a condition holds, because sign-in and popup changes need not finish within the
 * triggering call.
 */
#include "AppFixture.h"

#include "QuickTestSupport.h"
#include "model/AgentWorkspace.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Shows a QML file of the model folder in a window of its own.
class ViewHost
{
public:
    // The properties are set during creation, which is what lets a QML file declare them as
    // required. A failed load is recorded without leaving the constructor, so root() then returns
    // null and callers check it before going on.
    ViewHost(const QString &file, const QVariantMap &properties)
    {
        QuickTestSupport::prepareEngine(m_engine);
        QQmlComponent component(&m_engine, QUrl(u"qrc:/Vellastrom/model/"_s + file));
        m_root.reset(component.createWithInitialProperties(properties));
        if (!m_root)
            QTest::qFail(qPrintable(component.errorString()), __FILE__, __LINE__);
        m_window.resize(480, 640);
        // An item joins the scene through its visual parent and is stretched to the window, 480 by
        // 640 here. A root that is not an item, such as a dialog, has no setParentItem and takes
        // the other branch.
        if (auto *item = qobject_cast<QQuickItem *>(m_root.get())) {
            item->setParentItem(m_window.contentItem());
            item->setSize(m_window.size());
        } else if (m_root) {
            m_root->setParent(m_window.contentItem());
            // The QObject parent set above only governs lifetime; the QML parent property is what
            // places a popup in this window's scene.
            m_root->setProperty("parent", QVariant::fromValue(m_window.contentItem()));
        }
        m_window.show();
    }

    QObject *root() const { return m_root.get(); }

    // Focus is forced first because the key events go to the window, which hands them to its
    // focused item. The named field must exist, and the text must stay within Latin-1, since other
    // characters do not survive the conversion.
    void type(const QString &objectName, const QString &text)
    {
        QQuickItem *field = QuickTestSupport::findItem(objectName);
        field->forceActiveFocus();
        for (const QChar character : text)
            QTest::keyClick(&m_window, character.toLatin1());
    }

private:
    // Members are destroyed in reverse order: the root goes first and detaches itself from its
    // parent, so the window does not delete it a second time, and the engine outlives both.
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QObject> m_root;
};

} // namespace

// The model folder's QML: the connection editor's form and the removal confirmation, driven like
// a user would, and the models as views see them.
class ModelViewsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QuickTestSupport::failOnAnyWarning(); }
    // Runs once the test's locals are gone, giving events still queued by their teardown time to
    // be handled before the next test.
    void cleanup() { QTest::qWait(50); }
    void signInThroughTheForm();
    void removalConfirmation();
    void modelsSeenFromQml();
};

void ModelViewsTest::signInThroughTheForm()
{
    AppFixture fixture;
    fixture.start();
    ViewHost host(u"ConnectionEditorView.qml"_s, {{u"appModel"_s, QVariant::fromValue(fixture.model.get())}});
    QVERIFY(host.root());
    // The signal is declared in QML, so there is no C++ member pointer to connect to and the
    // string form is needed.
    QSignalSpy closed(host.root(), SIGNAL(closeRequested()));
    QQuickItem *signIn = QuickTestSupport::findItem(u"connection.signIn"_s);
    QVERIFY(signIn && !signIn->isEnabled());
    QVERIFY(QuickTestSupport::findItem(u"connection.username"_s)->isVisible());
    QVERIFY(!QuickTestSupport::findItem(u"connection.token"_s)->isVisible());

    // The surrounding spaces are deliberate: the saved connection is expected to be named "Sim".
    host.type(u"connection.name"_s, u" Sim "_s);
    host.type(u"connection.url"_s, fixture.sim.sim->baseUrl().toString());
    host.type(u"connection.username"_s, QString::fromLatin1(SimFixture::username));
    host.type(u"connection.password"_s, QString::fromLatin1(SimFixture::password));
    QVERIFY(signIn->isEnabled());
    QuickTestSupport::click(signIn);
    QVERIFY(spinUntil([&] { return closed.count() == 1; }));
    QCOMPARE(fixture.model->connections().size(), 1);
    QCOMPARE(fixture.model->connections().first().name, u"Sim"_s);
    QVERIFY(fixture.model->currentServer());
}

void ModelViewsTest::removalConfirmation()
{
    ViewHost host(u"RemoveConnectionConfirmation.qml"_s, {{u"objectName"_s, u"removal"_s}});
    QObject *dialog = host.root();
    QVERIFY(dialog);
    QSignalSpy removed(dialog, SIGNAL(remove(QString)));
    // The markup in the name shows whether the message treats it as literal text or as formatting.
    const QVariantMap target{
        {u"connectionID"_s, u"A1"_s}, {u"name"_s, u"Home <b>lab</b>"_s}, {u"serverURL"_s, u"http://lab.test:8642"_s}};
    // The lookup can give null while the popup's content is not there yet, so existence is tested
    // before visibility.
    const auto shown = [](const QString &objectName) {
        return QuickTestSupport::findItem(objectName)
            && QuickTestSupport::isShown(QuickTestSupport::findItem(objectName));
    };

    // It names the server, in the middle of its window.
    dialog->setProperty("target", target);
    QVERIFY(spinUntil([&] { return shown(u"removal.cancel"_s) && shown(u"connection.remove"_s); }));
    QCOMPARE(QuickTestSupport::findObject(u"removal.message"_s)->property("text").toString(),
        u"“Home <b>lab</b>” at http://lab.test:8642"_s);
    QCOMPARE(QuickTestSupport::findObject(u"removal.message"_s)->property("textFormat").toInt(), int(Qt::PlainText));
    QQuickItem *content = dialog->property("contentItem").value<QQuickItem *>();
    // Only the horizontal centre is checked: in a window 480 wide it must lie between 238 and 242.
    // It is polled because the position may settle after the buttons appear.
    QVERIFY(spinUntil([&] {
        const QPointF centre = content->mapToScene(QPointF(content->width() / 2, content->height() / 2));
        return std::abs(centre.x() - content->window()->width() / 2.0) < 2;
    }));

    // Cancel and Escape close it without removing anything.
    QuickTestSupport::click(QuickTestSupport::findItem(u"removal.cancel"_s));
    QVERIFY(spinUntil([&] { return dialog->property("target").isNull(); }));
    dialog->setProperty("target", target);
    QVERIFY(spinUntil([&] { return shown(u"removal.cancel"_s); }));
    QTest::keyClick(content->window(), Qt::Key_Escape);
    QVERIFY(spinUntil([&] { return dialog->property("target").isNull(); }));
    // Rejecting once more, with the target already null, must not emit a removal either.
    QMetaObject::invokeMethod(dialog, "reject");
    QCOMPARE(removed.count(), 0);

    // Closing cleared the target, so it has to be set again to reopen the dialog.
    dialog->setProperty("target", target);
    QVERIFY(spinUntil([&] { return shown(u"connection.remove"_s); }));
    QuickTestSupport::click(QuickTestSupport::findItem(u"connection.remove"_s));
    QVERIFY(spinUntil([&] { return removed.count() == 1; }));
    QCOMPARE(removed.first().first().toString(), u"A1"_s);
    QVERIFY(dialog->property("target").isNull());
}

void ModelViewsTest::modelsSeenFromQml()
{
    AppFixture fixture;
    fixture.addSavedConnection(u"sim"_s, SimFixture::tokenCredentials());
    fixture.start();
    ServerWorkspace *server = fixture.loadedServer();
    // Loads the selected bot's sessions up front, so that the count read through QML below is
    // already settled.
    runTask(server->selectedWorkspace()->refresh(false, false, false, CancellationToken()));

    QQmlEngine engine;
    QuickTestSupport::prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        import Vellastrom
        QtObject {
            required property AppModel appModel
            readonly property ServerWorkspace server: appModel.currentServer
            readonly property var bots: server.orderedWorkspaces.map(bot => bot.profileName)
            readonly property int chats: server.selectedWorkspace.sessions.count
            readonly property string tab: appModel.tab
            readonly property var error: server.error
            function openFirstChat() {
                appModel.openConversation("s1", "coder")
                server.botChatPath = [{ profileID: "writer", sessionID: "w1" }]
                return server.chatPath[0].sessionID
            }
        }
    )"_ba,
        QUrl(u"qrc:/test/Models.qml"_s));
    // Declared after the engine, so the object is destroyed before the engine that runs its
    // bindings.
    std::unique_ptr<QObject> view(
        component.createWithInitialProperties({{u"appModel"_s, QVariant::fromValue(fixture.model.get())}}));
    QVERIFY2(view, qPrintable(component.errorString()));
    QCOMPARE(view->property("bots").toStringList(), QStringList({u"Coder"_s, u"writer"_s}));
    QCOMPARE(view->property("chats").toInt(), 2);
    QCOMPARE(view->property("tab").toString(), u"bots"_s);
    QVERIFY(view->property("error").isNull());
    QVariant opened;
    // An untyped QML function returns its result as a QVariant, so the return argument must have
    // that type.
    QMetaObject::invokeMethod(view.get(), "openFirstChat", Q_RETURN_ARG(QVariant, opened));
    QCOMPARE(opened.toString(), u"s1"_s);
    // The tab was "bots" above; opening the conversation changed it, and the binding followed
    // without being read again by hand.
    QCOMPARE(view->property("tab").toString(), u"chats"_s);
    // The plain JavaScript object assigned in openFirstChat must arrive as a typed route, with
    // "writer" as profile and "w1" as session.
    QCOMPARE(server->botChatPath(), QList<ConversationRoute>({{u"writer"_s, u"w1"_s}}));
}

QTEST_MAIN(ModelViewsTest)
#include "tst_modelviews.moc"
