#include "ChatScreenFixture.h"

#include "AgentWorkspace.h"
#include "Conversation.h"
#include "QuickTestSupport.h"

#include <QQmlComponent>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray harness = R"(
    import QtQuick
    import QtQuick.Controls
    import Vellastrom
    ApplicationWindow {
        id: window
        required property Conversation chat
        required property AppModel appModel
        required property ServerWorkspace workspace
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

} // namespace

ChatScreenFixture::ChatScreenFixture()
{
    app.addSavedConnection(u"sim"_s, SimFixture::tokenCredentials());
    app.start();
    server = app.loadedServer();
}

ChatScreenFixture::~ChatScreenFixture()
{
    window.reset();
    engine.reset();
    // The server's gateways end with their readers before the model goes.
    if (server)
        server->close();
    drainEvents();
    app.model.reset();
    drainEvents();
}

void ChatScreenFixture::show(const QString &sessionID, bool withAppModel)
{
    if (!conversation) {
        app.model->openConversation(sessionID, u"coder"_s);
        conversation = server->workspace(u"coder"_s)->selectedConversation();
    }
    QVERIFY(conversation);
    engine = std::make_unique<QQmlEngine>();
    QuickTestSupport::prepareEngine(*engine);
    QQmlComponent component(engine.get());
    component.setData(harness, QUrl(u"qrc:/tst_chatscreen.qml"_s));
    window.reset(component.createWithInitialProperties({{u"chat"_s, QVariant::fromValue(conversation)},
        {u"appModel"_s, QVariant::fromValue(withAppModel ? app.model.get() : nullptr)},
        {u"workspace"_s, QVariant::fromValue(server)}}));
    QVERIFY2(window, qPrintable(component.errorString()));
    quickWindow()->requestActivate();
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

QString ChatScreenFixture::composerText() const
{
    const QQuickItem *composer = item(u"chat.composer"_s);
    return composer ? composer->property("text").toString() : QString();
}
