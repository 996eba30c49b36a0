/*
 * Builds a real application window around one chat by compiling QML source held in this code, then
 * lets a test drive it with key presses, clicks and page scripts. The constructor connects the
 * application model to the simulator; one of the show methods must run before anything that
 * touches the window, and they meet in showHarness(), which fills conversation, engine and window.
 * Items are looked up by objectName at each call, so a test need not hold pointers into the QML
 * tree. A failed QVERIFY returns from the helper it stands in, not from the test that called it.
 */
#include "ChatScreenFixture.h"

#include "QuickTestSupport.h"
#include "WebPageScript.h"
#include "conversation/Conversation.h"
#include "model/AgentWorkspace.h"

#include <QQmlComponent>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>

using namespace Qt::StringLiterals;

namespace {

// The required property names must match the keys that showHarness() passes: creation fails when a
// required property is left unset. runJavaScript() answers later through its callback, so
// evaluate() stores the answer first and raises the counter last; whoever sees the new count can
// read lastAnswer.
const QByteArray harness = R"(
    import QtQuick
    import QtQuick.Controls
    import Vellastrom
    AppWindow {
        id: window
        required property Conversation chat
        required property AppModel appModel
        required property ServerWorkspace workspace
        // Answers of evaluate(), counted so that a test can wait for the next one.
        property int answers: 0
        property var lastAnswer
        function evaluate(web, script) {
            web.runJavaScript(script, result => {
                window.lastAnswer = result
                window.answers += 1
            })
        }
        width: 900
        height: 720
        visible: true
        ChatDetailView {
            anchors.fill: parent
            conversation: window.chat
            profileName: "Coder"
            profileID: "coder"
            title: "First"
            model: window.appModel
            server: window.workspace
        }
    }
)"_ba;

// The native rows of an observed chat, with the pending requests below them.
const QByteArray rowsHarness = R"(
    import QtQuick
    import QtQuick.Controls
    import QtQuick.Layouts
    import Vellastrom
    AppWindow {
        id: window
        required property Conversation chat
        required property AppModel appModel
        required property ServerWorkspace workspace
        width: 900
        height: 720
        visible: true
        ChatObservation {
            conversation: window.chat
            isActive: window.active
            profileID: "coder"
        }
        ColumnLayout {
            anchors.fill: parent
            ChatRowList {
                Layout.fillWidth: true
                Layout.fillHeight: true
                conversation: window.chat
                profileName: "Coder"
                profileID: "coder"
                profiles: window.workspace.profiles
            }
            ChatPendingRequests {
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                conversation: window.chat
            }
        }
    }
)"_ba;

} // namespace

ChatScreenFixture::ChatScreenFixture()
{
    app.addSavedConnection(u"sim"_s, SimFixture::tokenCredentials());
    app.start();
    server = app.loadedServer();
}

ChatScreenFixture::~ChatScreenFixture()
{
    // The window goes before the engine that its QML objects run on, and both go before the model
    // whose objects they are bound to. Leaving this to the members' own destructors would give no
    // point at which to close the server in between.
    window.reset();
    engine.reset();
    // The server's gateways end with their readers before the model goes.
    if (server)
        server->close();
    // Lets work queued by close() run while the model still exists; the second call does the same
    // for what the model's end has queued.
    drainEvents();
    app.model.reset();
    drainEvents();
}

void ChatScreenFixture::show(const QString &sessionID, bool withAppModel)
{
    showHarness(harness, sessionID, withAppModel);
}

void ChatScreenFixture::showRows()
{
    showHarness(rowsHarness, u"s1"_s, true);
    // showHarness() can return early with conversation still null, and the wait below dereferences
    // it.
    QVERIFY(conversation);
    QVERIFY(spinUntil([&] { return conversation->hasSessionActivity() && !conversation->isLoading(); }));
}

void ChatScreenFixture::showHarness(const QByteArray &source, const QString &sessionID, bool withAppModel)
{
    // A conversation that is already set wins over sessionID. showNewChat() relies on this to show
    // the chat it has just started, and a later show() with another ID stays on the same chat.
    if (!conversation) {
        app.model->openConversation(sessionID, u"coder"_s);
        conversation = server->workspace(u"coder"_s)->selectedConversation();
    }
    QVERIFY(conversation);
    engine = std::make_unique<QQmlEngine>();
    QuickTestSupport::prepareEngine(*engine);
    QQmlComponent component(engine.get());
    component.setData(source, QUrl(u"qrc:/tst_chatscreen.qml"_s));
    // The conditional keeps the type AppModel* even when the pointer is null, so the required
    // property counts as set and the screen can be shown without an application model.
    window.reset(component.createWithInitialProperties({{u"chat"_s, QVariant::fromValue(conversation)},
        {u"appModel"_s, QVariant::fromValue(withAppModel ? app.model.get() : nullptr)},
        {u"workspace"_s, QVariant::fromValue(server)}}));
    QVERIFY2(window, qPrintable(component.errorString()));
    quickWindow()->requestActivate();
    // Items have active focus only in an active window, which type() needs for its key presses to
    // arrive.
    QVERIFY(QTest::qWaitForWindowActive(quickWindow()));
}

void ChatScreenFixture::showNewChat()
{
    server->selectProfile(u"coder"_s);
    runTask(app.model->startNewChat(CancellationToken()));
    conversation = server->workspace(u"coder"_s)->selectedConversation();
    QVERIFY(conversation && conversation->isNewChat());
    show(conversation->id());
}

bool ChatScreenFixture::showObserved(const QString &sessionID)
{
    show(sessionID);
    return conversation && spinUntil([&] { return conversation->hasSessionActivity() && !conversation->isLoading(); });
}

void ChatScreenFixture::playForEveryPrompt(const QByteArray &scenario)
{
    app.sim.sim->data().scenarios = JSONArray{JSONValue::parse(scenario)};
}

QQuickWindow *ChatScreenFixture::quickWindow() const
{
    return qobject_cast<QQuickWindow *>(window.get());
}

QQuickItem *ChatScreenFixture::item(const QString &objectName) const
{
    return QuickTestSupport::findItem(objectName);
}

bool ChatScreenFixture::isShown(const QString &objectName) const
{
    const QQuickItem *found = item(objectName);
    return found && QuickTestSupport::isShown(found);
}

void ChatScreenFixture::type(const QString &text)
{
    QQuickItem *composer = item(u"chat.composer"_s);
    QVERIFY(composer);
    composer->forceActiveFocus();
    keys(text);
}

// toLatin1() yields 0 for a character outside Latin-1, so such text cannot be typed this way.
void ChatScreenFixture::keys(const QString &text)
{
    for (const QChar character : text)
        QTest::keyClick(quickWindow(), character.toLatin1());
}

void ChatScreenFixture::pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(quickWindow(), key, modifiers);
}

void ChatScreenFixture::click(const QString &objectName)
{
    QQuickItem *found = item(objectName);
    QVERIFY2(found, qPrintable(objectName));
    QVERIFY2(QuickTestSupport::isShown(found), qPrintable(objectName));
    // Layouts that just changed settle before the click lands.
    QVERIFY(QQuickTest::qWaitForPolish(found->window()));
    QuickTestSupport::click(found);
}

QVariant ChatScreenFixture::evaluate(const QString &script)
{
    return WebPageScript::evaluate(window.get(), item(u"chat.transcript.web"_s), script);
}

// Hands over a lookup and not an item, so the web view can be searched for again during the wait.
bool ChatScreenFixture::waitForPage(const QString &script, const QVariant &expected)
{
    return WebPageScript::waitFor(
        window.get(), [this] { return item(u"chat.transcript.web"_s); }, script, expected);
}

// A missing composer and an empty one both give an empty string.
QString ChatScreenFixture::composerText() const
{
    const QQuickItem *composer = item(u"chat.composer"_s);
    return composer ? composer->property("text").toString() : QString();
}
