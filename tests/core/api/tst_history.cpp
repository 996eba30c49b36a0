/*
 * Checks how VoderiClient reads a chat's messages from a simulated server in pages, and how it
 * stops, merges and falls back when pages are short, repeated, malformed or hold messages without
 * ids. addChat() fills the server with messages whose id and text both follow from their index, so
 * range() can state an expected result and ids() can compare it. Tests also look at the recorded
 * requests, because the number of pages read is part of what they check.
 */
#include "RunTask.h"
#include "SimFixture.h"
#include "api/VoderiClient.h"
#include "model/VoderiError.h"

#include <QTest>

using Kind = VoderiError::Kind;

namespace {

const QString chatID = QStringLiteral("long");

// Each call makes a new client, so what one read learned is not carried to the next through the
// client.
VoderiClient clientFor(const SimFixture &fixture)
{
    return VoderiClient(AgentProfile(QStringLiteral("coder"), std::nullopt, std::nullopt), fixture.server());
}

JSONValue message(int index, const QString &role = QStringLiteral("user"), bool withID = true)
{
    JSONObject object{
        {QStringLiteral("role"), role}, {QStringLiteral("content"), QStringLiteral("text %1").arg(index)}};
    // Without an id in the JSON, the client has to make one up from the chat id and a number.
    if (withID)
        object.insert(QStringLiteral("id"), QStringLiteral("m%1").arg(index));
    return object;
}

// A chat of `count` messages m0…m(count-1), alternating user and assistant when asked.
void addChat(SimFixture &fixture, int count, bool withReplies = true, int withoutID = -1)
{
    SimSession session;
    session.id = chatID;
    session.profile = QStringLiteral("coder");
    // The default withoutID of -1 equals no index, so all messages then have ids.
    for (int i = 0; i < count; ++i)
        session.messages.append(
            message(i, withReplies && i % 2 ? QStringLiteral("assistant") : QStringLiteral("user"), i != withoutID));
    fixture.sim->data().sessions.append(session);
}

QStringList ids(const ChunkedList<ChatMessage> &messages)
{
    QStringList result;
    for (const auto &message : messages)
        result.append(message.id);
    return result;
}

// The end is left out: range(0, 3) gives m0, m1 and m2.
QStringList range(int from, int to)
{
    QStringList result;
    for (int i = from; i < to; ++i)
        result.append(QStringLiteral("m%1").arg(i));
    return result;
}

QList<HttpRequest> messageRequests(const SimFixture &fixture)
{
    return fixture.sim->requestsTo("GET", "/api/sessions/long/messages");
}

// Collects the size of each list handed to the callback. The caller's handedSizes is held by
// reference and must outlive the task.
QCoro::Task<ChunkedList<ChatMessage>> history(VoderiClient client, QList<int> &handedSizes)
{
    co_return co_await client.messageHistory(
        chatID, [&handedSizes](ChunkedList<ChatMessage> page) -> QCoro::Task<void> {
            handedSizes.append(int(page.size()));
            co_return;
        });
}

// Ids start at m0 in each page, so a server that sends this again and again never offers anything
// new after the first time.
QByteArray fullPage(int size, const char *role)
{
    JSONArray page;
    for (int i = 0; i < size; ++i)
        page.append(message(i, QString::fromLatin1(role)));
    return JSONValue(JSONObject{{QStringLiteral("messages"), page}}).toJson();
}

} // namespace

// Reading a chat's messages by pages, newest first or oldest first, refreshing and previews.
class HistoryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recentPageQueryAndFallbackIDs();
    void wholeChatByPages();
    void historyNewestFirst();
    void historyListsShareWhatTheyHoldAlike();
    void historyOfExactlyOnePage();
    void historyFallsBackWhenAMessageLacksAnID();
    void serverRepeatingFullPagesIsNotFollowedForever();
    void refresh_data();
    void refresh();
    void previewReadsBackToTheNewestReply();
    void previewOfAChatWithoutReplies();
    void malformedPages();
};

void HistoryTest::recentPageQueryAndFallbackIDs()
{
    SimFixture fixture;
    addChat(fixture, 10, true, 8);
    // Offset 1 skips the newest message, m9, and the limit of 5 then reaches back to m4. The
    // message at index 8 has no id and gets a made-up one.
    const auto page = runTask(clientFor(fixture).recentMessages(chatID, 5, 1));
    QCOMPARE(ids(page), (QStringList{"m4", "m5", "m6", "m7", chatID + "-latest-5"}));
    QCOMPARE(messageRequests(fixture).value(0).target,
        QByteArray("/api/sessions/long/messages?profile=coder&limit=5&offset=1&order=latest&inline_images=false"));
    // A chat id that would change the request path is an error, and the count below still shows
    // only the earlier request.
    const auto error = errorOf<VoderiError>(clientFor(fixture).recentMessages(QStringLiteral("../x"), 5, 0));
    QVERIFY(error && error->is(Kind::invalidResponse));
    QCOMPARE(messageRequests(fixture).size(), 1);
}

void HistoryTest::wholeChatByPages()
{
    SimFixture fixture;
    addChat(fixture, 450, true, 420);
    const auto all = runTask(clientFor(fixture).messages(chatID));
    QCOMPARE(all.size(), 450);
    // The made-up id uses the position in the whole chat, not in the page: index 420 is the 21st
    // message of the third page.
    QCOMPARE(all[420].id, chatID + "-420");
    QCOMPARE(all[449].id, QStringLiteral("m449"));
    const auto requests = messageRequests(fixture);
    // With 200 to a page the offsets are 0, 200 and 400. The last page holds only 50, which ends
    // the read.
    QCOMPARE(requests.size(), 3);
    QCOMPARE(
        requests[2].target, QByteArray("/api/sessions/long/messages?profile=coder&limit=200&offset=400&order=oldest"));
}

void HistoryTest::historyNewestFirst()
{
    SimFixture fixture;
    addChat(fixture, 450);
    QList<int> handed;
    const auto result = runTask(history(clientFor(fixture), handed));
    // Each list handed over contains the ones before it, so the sizes add up: 200, then 400, then
    // 450.
    QCOMPARE(handed, (QList<int>{200, 400, 450}));
    QCOMPARE(ids(result), range(0, 450));
}

void HistoryTest::historyListsShareWhatTheyHoldAlike()
{
    // Each list holds the one before at its end in the same chunks: older pages cost what they
    // hold, not what the chat holds.
    SimFixture fixture;
    addChat(fixture, 650);
    QList<ChunkedList<ChatMessage>> handed;
    const auto result = runTask(
        clientFor(fixture).messageHistory(chatID, [&handed](ChunkedList<ChatMessage> list) -> QCoro::Task<void> {
            handed.append(list);
            co_return;
        }));
    // 650 messages make lists of 200, 400, 600 and 650. The loop then expects, for example, all
    // 200 messages of the first list to be shared with the end of the second.
    QCOMPARE(handed.size(), 4);
    for (qsizetype i = 1; i < handed.size(); ++i)
        QCOMPARE(ChunkedList<ChatMessage>::sharedSuffix(handed[i - 1], handed[i]), handed[i - 1].size());
    QCOMPARE(ChunkedList<ChatMessage>::sharedPrefix(handed.constLast(), result), result.size());
    QCOMPARE(ids(result), range(0, 650));
}

void HistoryTest::historyOfExactlyOnePage()
{
    SimFixture fixture;
    addChat(fixture, 200);
    QList<int> handed;
    QCOMPARE(runTask(history(clientFor(fixture), handed)).size(), 200);
    QCOMPARE(handed, QList<int>{200});
    // A full page does not show that the chat ends there, so a second request is needed. It finds
    // nothing, and no further list is handed over.
    QCOMPARE(messageRequests(fixture).size(), 2);
}

void HistoryTest::historyFallsBackWhenAMessageLacksAnID()
{
    SimFixture fixture;
    addChat(fixture, 300, true, 290);
    QList<int> handed;
    const auto result = runTask(history(clientFor(fixture), handed));
    // The newest page, m100 to m299, includes the message without an id. It is still handed over,
    // but the rest is then read again oldest first, without further calls to the callback.
    QCOMPARE(handed, QList<int>{200});
    QCOMPARE(result.size(), 300);
    QCOMPARE(result[290].id, chatID + "-290");
    QCOMPARE(messageRequests(fixture).last().query.queryItemValue("order"), QStringLiteral("oldest"));
}

void HistoryTest::serverRepeatingFullPagesIsNotFollowedForever()
{
    SimFixture fixture;
    addChat(fixture, 1);
    // The fault is set to last for 1000 requests, far more than a read that stops properly makes.
    fixture.sim->injectFault(
        SimFault::withStatus(200, fullPage(200, "user")), 1000, QStringLiteral("api/sessions/long"));
    QList<int> handed;
    QCOMPARE(runTask(history(clientFor(fixture), handed)).size(), 200);
    // The second page holds only known ids, and that ends the read.
    QCOMPARE(messageRequests(fixture).size(), 2);
    QCOMPARE(runTask(clientFor(fixture).messages(chatID)).size(), 200);
    // The oldest-first read also stops after its second page, which brings the total from 2 to 4.
    QCOMPARE(messageRequests(fixture).size(), 3 + 1);

    SimFixture previews;
    addChat(previews, 1);
    previews.sim->injectFault(
        SimFault::withStatus(200, fullPage(50, "user")), 1000, QStringLiteral("api/sessions/long"));
    // No reply turns up in the repeated pages, so the newest message, the last of the 50, serves
    // as the preview.
    QCOMPARE(runTask(clientFor(previews).latestPreview(chatID)), QStringLiteral("text 49"));
    QCOMPARE(messageRequests(previews).size(), 2);
}

void HistoryTest::refresh_data()
{
    QTest::addColumn<int>("onServer");
    QTest::addColumn<QStringList>("current");
    QTest::addColumn<QStringList>("result");
    QTest::newRow("older part kept") << 550 << range(0, 500) << range(0, 550);
    // Nothing on the server connects to x1 and x2, so they are dropped and the chat is read in
    // full.
    QTest::newRow("page not in what is shown") << 550 << QStringList{"x1", "x2"} << range(0, 550);
    QTest::newRow("short chat") << 120 << range(0, 100) << range(0, 120);
    QTest::newRow("nothing shown yet") << 250 << QStringList{} << range(0, 250);
}

void HistoryTest::refresh()
{
    QFETCH(int, onServer);
    QFETCH(QStringList, current);
    QFETCH(QStringList, result);
    SimFixture fixture;
    addChat(fixture, onServer);
    QList<ChatMessage> shown;
    for (const QString &id : current) {
        // Only the id is set. The empty content later tells a kept message from one read from the
        // server, which has text.
        ChatMessage kept;
        kept.id = id;
        shown.append(kept);
    }
    const auto refreshed = runTask(clientFor(fixture).refreshMessages(chatID, shown));
    QCOMPARE(ids(refreshed), result);
    if (current == range(0, 500)) {
        // The older part is what the caller showed, not read again.
        QCOMPARE(refreshed[0].content, QString());
        QCOMPARE(messageRequests(fixture).size(), 1);
    }
}

void HistoryTest::previewReadsBackToTheNewestReply()
{
    SimFixture fixture;
    addChat(fixture, 0);
    SimSession &chat = *fixture.sim->data().session(chatID);
    chat.messages.append(message(0, QStringLiteral("assistant")));
    for (int i = 1; i < 130; ++i)
        chat.messages.append(message(i));
    QCOMPARE(runTask(clientFor(fixture).latestPreview(chatID)), QStringLiteral("text 0"));
    // The only reply is the oldest of 130 messages. Pages of 50 cover m80 to m129, m30 to m79 and
    // m0 to m29, so the third one finds it.
    QCOMPARE(messageRequests(fixture).size(), 3);
}

void HistoryTest::previewOfAChatWithoutReplies()
{
    SimFixture fixture;
    addChat(fixture, 120, false);
    QCOMPARE(runTask(clientFor(fixture).latestPreview(chatID)), QStringLiteral("text 119"));
    QStringList offsets;
    for (const auto &request : messageRequests(fixture))
        offsets.append(request.query.queryItemValue("offset"));
    // The page at offset 100 has only 20 messages and ends the search. With no reply found, the
    // newest message is used.
    QCOMPARE(offsets, (QStringList{"0", "50", "100"}));
}

void HistoryTest::malformedPages()
{
    SimFixture fixture;
    addChat(fixture, 250);
    // The fault lasts for one request, which recentMessages() uses up, so the read after it sees
    // the real pages.
    fixture.sim->injectFault(SimFault::withStatus(200, R"({"messages":{}})"), 1, QStringLiteral("api/sessions/long"));
    const auto error = errorOf<VoderiError>(clientFor(fixture).recentMessages(chatID, 10, 0));
    QVERIFY(error && error->is(Kind::invalidResponse));
    // The whole-chat read ends at such a page with what it had.
    QCOMPARE(runTask(clientFor(fixture).messages(chatID)).size(), 250);
    fixture.sim->injectFault(
        SimFault::withStatus(200, R"({"messages":"none"})"), 1, QStringLiteral("api/sessions/long"), "GET");
    fixture.sim->clearRequests();
    // The fault hits the first page, so what the read had by then is nothing, and it returns an
    // empty list instead of an error.
    QCOMPARE(runTask(clientFor(fixture).messages(chatID)).size(), 0);
}

QTEST_GUILESS_MAIN(HistoryTest)
#include "tst_history.moc"
