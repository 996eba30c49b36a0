// The chat screen against voderi-sim, driven by objectName: sending and streaming, the editor's
// keys and growth, the composer's buttons and drops, slash commands, the model picker, pending
// requests and hand-off cards. Any QML warning fails.
#include "ChatScreenFixture.h"
#include "Conversation.h"
#include "QuickTestSupport.h"

#include <QQuickItem>
#include <QQuickStyle>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Reasoning, a tool and the start of the reply, then an approval that holds the turn.
const QByteArray streamsWithTools = R"({"steps":[
    {"event":{"type":"thinking.delta","payload":{"text":"Let me look at the files"}}},
    {"delay":20,"event":{"type":"tool.start","payload":{"name":"terminal","id":"t1","preview":"ls","args":{"cmd":"ls"}}}},
    {"delay":20,"event":{"type":"tool.complete","payload":{"name":"terminal","id":"t1","result":"a.txt"}}},
    {"delay":20,"event":{"type":"message.delta","payload":{"text":"There is "}}},
    {"approval":{"command":"cat a.txt","description":"Read the file","choices":["once","deny"]}},
    {"delay":20,"event":{"type":"message.delta","payload":{"text":"one file."}}},
    {"delay":20,"event":{"type":"message.complete","payload":{"text":"There is one file."}}}]})";

QString text(QQuickItem *item)
{
    return item ? item->property("text").toString() : QString();
}

} // namespace

class ChatScreenTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(u"Fusion"_s); }
    void init() { QuickTestSupport::failOnAnyWarning(); }
    void cleanup() { QCOMPARE(QuickTestSupport::takeWarnings(), QStringList()); }

    void sentMessageStreamsWithReasoningAndTools()
    {
        ChatScreenFixture screen;
        screen.playForEveryPrompt(streamsWithTools);
        QVERIFY(screen.showObserved());
        QCOMPARE(text(screen.item(u"chat.title"_s)), u"First"_s);

        screen.type(u"What is here?"_s);
        QCOMPARE(screen.conversation->draft(), u"What is here?"_s);
        QVERIFY(screen.item(u"chat.send"_s)->isEnabled());
        screen.pressKey(Qt::Key_Return);
        QCOMPARE(screen.conversation->sentMessageCount(), 1);
        QVERIFY(spinUntil([&] { return screen.composerText().isEmpty(); }));

        QVERIFY(spinUntil([&] { return screen.isShown(u"chat.stop"_s) && screen.isShown(u"chat.steer"_s); }));
        QCOMPARE(text(screen.item(u"chat.status.busy"_s)), u"Response in progress · Use Steer to add instructions"_s);

        // The turn waits for the approval: its reply so far, its reasoning and its finished tool.
        QVERIFY(spinUntil([&] { return screen.isShown(u"chat.approval"_s); }));
        QVERIFY(screen.isShown(u"chat.approval.deny"_s));
        QVERIFY(screen.isShown(u"chat.approval.once"_s));
        QCOMPARE(text(screen.item(u"chat.approval.command"_s)), u"cat a.txt"_s);
        const QString turnID = screen.conversation->turns().constLast().id;
        QVERIFY(spinUntil([&] { return screen.isShown(u"chat.reasoning."_s + turnID); }));
        screen.click(u"chat.reasoning.toggle."_s + turnID);
        QVERIFY(spinUntil([&] { return screen.isShown(u"chat.tool.t1"_s); }));
        QCOMPARE(text(screen.item(u"chat.tool.status.t1"_s)), u"Finished"_s);
        const QString replyID = screen.conversation->messages().constLast().id;
        QVERIFY(spinUntil([&] { return text(screen.item(u"chat.reply.text."_s + replyID)).startsWith(u"There is"_s); }));

        screen.click(u"chat.approval.once"_s);
        QVERIFY(spinUntil([&] { return !screen.conversation->isBusy(); }));
        QVERIFY(!screen.isShown(u"chat.approval"_s));
        const QString finalID = screen.conversation->messages().constLast().id;
        QVERIFY(spinUntil([&] { return text(screen.item(u"chat.reply.text."_s + finalID)) == u"There is one file."_s; }));
        QVERIFY(screen.isShown(u"chat.send"_s));
    }
};

QTEST_MAIN(ChatScreenTest)
#include "tst_chatscreen.moc"
