/*
 * Drives a TranscriptPatchEngine with edited chat documents and checks the JSON patches it hands
 * to a fake page. Fixture keeps the document, passes it to the engine after an edit and moves a
 * test clock past the coalescing delay; FakePage records each patch and holds its callback until
 * the test answers. Some tests inspect a single patch, while others replay the patches into
 * PageModel and compare its rows with those of the whole document. The page has to report ready
 * before a patch goes out, and a patch has to be answered before the next one, so the replaying
 * tests feed the model first and answer second.
 */
#include "JsonEdit.h"
#include "RunTask.h"
#include "TestClock.h"
#include "TestPictures.h"
#include "TranscriptTestRows.h"
#include "transcript/TranscriptPage.h"
#include "transcript/TranscriptPatchEngine.h"
#include "transcript/TranscriptRowBuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace TranscriptTestRows;

using Documents = QList<WebTranscriptDocument>;
// Lets a test data column hold a list of documents, so that one data row can describe the
// successive states of a chat.
Q_DECLARE_METATYPE(Documents)

class TranscriptPatchingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nothingGoesOutBeforeReady();
    void firstPatchOfAnEmptyChat();
    void changesCoalesceAndWaitForTheAppliedPatch();
    void sessionChangeResendsEveryRow();
    void streamingReplyIsResentThenSealed();
    void removedRowIsNamedAlone();
    void repeatedMessagesKeepTheirRowsAndSettle();
    void sentOrLoadingAloneSendsAnEmptyPatch();
    void latestRequestFollowsTheAppliedPatch();
    void failedUpdateEndsTheExchange();
    void secondReadyResendsNothing();
    void thumbnailArrivesInALaterPatch();
    // Qt Test calls the slot ending in _data first, then runs the test of the same name once for
    // each row it added.
    void longChangeReachesThePageEndFirst_data();
    void longChangeReachesThePageEndFirst();
    void pageHoldsEachDocumentAsAWholeOne_data();
    void pageHoldsEachDocumentAsAWholeOne();
    void olderPagesGoAboveTheShownRows();
    void pageMessages_data();
    void pageMessages();
};

namespace {

// Records the patches the engine sends and answers them when the test says so.
class FakePage : public TranscriptPage
{
public:
    // Keeps the callback instead of calling it, so the patch counts as in flight until answer()
    // runs. A second update before that would replace the callback unseen, which is why the tests
    // check the number of patches.
    void update(const QString &patch, std::function<void(bool)> done) override
    {
        texts.append(patch);
        patches.append(JSONValue::parse(patch.toUtf8()));
        pending = std::move(done);
    }
    void showLatest() override { ++latestCalls; }

    // With false the page reports that it could not apply the patch.
    void answer(bool applied = true)
    {
        // QVERIFY returns from this function only: without a patch in flight the test is marked as
        // failed, but the caller goes on.
        QVERIFY(pending);
        // The member is emptied before the callback runs. Were it emptied afterwards, a patch sent
        // from within the callback would store its own callback here and then lose it.
        std::exchange(pending, nullptr)(applied);
    }

    QStringList texts;
    QList<JSONValue> patches;
    // Also tells the replay loops whether a patch is in flight: they run until this is empty.
    std::function<void(bool)> pending;
    int latestCalls = 0;
};

// An item that is not a string becomes a marker rather than being skipped, so a comparison fails
// instead of passing on a shorter list.
QStringList strings(const JSONValue &array)
{
    QStringList values;
    for (const JSONValue &value : array.array())
        values.append(value.string().value_or(u"<not a string>"_s));
    return values;
}

// The ids come in the order of the patch. A row without an id gives an empty string, which keeps
// the count right and makes a comparison fail.
QStringList changedIDs(const JSONValue &patch)
{
    QStringList ids;
    for (const JSONValue &row : patch[u"changed"].array())
        ids.append(row[u"id"].string().value_or(QString()));
    return ids;
}

// The engine is given the page and the clock, so both are declared before it: members are built in
// this order and destroyed in reverse.
struct Fixture
{
    // The engine has a document from the start, which is why ready() alone is enough to get a
    // first patch for an empty chat.
    Fixture() { engine.setDocument(document); }

    void ready()
    {
        engine.receive(QJsonObject{{u"kind"_s, u"ready"_s}});
        settle();
    }
    // Lets the coalescing delay pass.
    void settle()
    {
        // Drained before the clock moves, so that queued work can begin its wait, and again
        // afterwards, so that whatever the wait released can run.
        drainEvents();
        clock->advance(33ms);
        drainEvents();
    }
    // Edits add up in the fixture's document, and the engine is told even if nothing changed. The
    // delay is not passed here, so several changes can fall within one.
    void change(const std::function<void(WebTranscriptDocument &)> &edit)
    {
        edit(document);
        engine.setDocument(document);
    }
    // Applies the patch in flight and lets the next one go out.
    void apply()
    {
        // Fails the test if no patch is in flight. A change made while the patch was out is sent
        // during the settling that follows.
        page.answer(true);
        settle();
    }

    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    FakePage page;
    TranscriptPatchEngine engine{page, clock};
    // The values go by position, here and in the base document of
    // pageHoldsEachDocumentAsAWholeOne_data, so a member added to the struct must be matched in
    // both.
    WebTranscriptDocument document{{}, u"C0:bot:s1"_s, u"Bot"_s, u"bot"_s, {}, false, std::nullopt, 0, false, {}, 0};
};

// The page as the patches leave it: changed rows replace the page's own or come after them, unless
// the patch places them; an order drops the rows it does not name and puts the others in its order;
// without one, the rows named removed go, and each run of inserted rows goes before the row it
// names, which the page has, or at the end.
struct PageModel
{
    void apply(const JSONValue &patch)
    {
        // Collected before the changed rows are read, because those rows come first below and a
        // new one among them must not go to the end if a run gives it a place.
        QSet<QString> placed;
        for (const JSONValue &run : patch[u"inserted"].array()) {
            for (const QString &id : strings(run[u"ids"]))
                placed.insert(id);
        }
        for (JSONValue row : patch[u"changed"].array()) {
            const QString id = row[u"id"].string().value_or(QString());
            // A new row goes to the end only if neither an order nor a run places it. If a run
            // does, appending it here would make the check for duplicates in the insertion loop
            // fail.
            if (!rows.contains(id) && patch[u"order"].isNull() && !placed.contains(id))
                order.append(id);
            // The page's former row is read before the insert below replaces it, since a continued
            // text needs its beginning.
            row = whole(row, rows.value(id));
            rows.insert(id, row);
        }
        if (patch[u"order"].isArray()) {
            // A full order already says which rows stay and where, so a patch must not carry
            // removals or insertions beside it.
            QVERIFY(patch[u"removed"].isNull() && patch[u"inserted"].isNull());
            order = strings(patch[u"order"]);
            const QSet<QString> kept(order.cbegin(), order.cend());
            // Rows the order leaves out are dropped here as well, otherwise the row counts
            // compared at the end of the tests would differ.
            rows.removeIf([&](const auto &row) { return !kept.contains(row.key()); });
            return;
        }
        for (const QString &id : strings(patch[u"removed"])) {
            // Naming a row the page lacks is an error. As removals come before insertions and
            // delete the row itself, one patch cannot remove a row and insert it again.
            QVERIFY2(rows.contains(id), qPrintable(id));
            order.removeAll(id);
            rows.remove(id);
        }
        for (const JSONValue &run : patch[u"inserted"].array()) {
            const std::optional<QString> before = run[u"before"].string();
            for (const QString &id : strings(run[u"ids"])) {
                QVERIFY2(rows.contains(id), qPrintable(id));
                QVERIFY2(!order.contains(id), qPrintable(id));
                // Looked up anew for each id, since every insertion moves the anchor. With the
                // page at m5 and a run of m3, m4 before m5, m3 goes in at 0 and m4 at 1, giving
                // m3, m4, m5. An anchor the page lacks gives -1 and fails.
                const qsizetype at = before ? order.indexOf(*before) : order.size();
                QVERIFY2(at >= 0, qPrintable(before.value_or(QString())));
                order.insert(at, id);
            }
        }
    }

    // A row whose text goes on from the start of the text the page has (`contentFrom`), as the
    // page then holds it.
    static JSONValue whole(const JSONValue &row, const JSONValue &before)
    {
        // Without this member the row's text is the whole text and replaces what the page had.
        const std::optional<double> from = row[u"contentFrom"].number();
        if (!from)
            return withMember(row, u"more"_s, std::nullopt);
        // The offset counts UTF-16 units and must not exceed the length of the page's text, as
        // QString::first requires. With "On" on the page, an offset of 2 and the content " it",
        // the row becomes "On it".
        const QString kept = before[u"content"].string().value_or(QString()).first(qsizetype(*from));
        const JSONValue joined
            = withMember(row, u"content"_s, JSONValue(kept + row[u"content"].string().value_or(QString())));
        // Both members only describe how the text was sent. They are taken out so that the joined
        // row can equal one written whole by wholeRows.
        return withMember(withMember(joined, u"contentFrom"_s, std::nullopt), u"more"_s, std::nullopt);
    }

    // Holds the same ids as the hash below once a patch is fully applied; the tests compare the
    // order and the number of rows separately to notice when they part.
    QStringList order;
    QHash<QString, JSONValue> rows;
};

// Every row of the document as one patch would carry it.
QHash<QString, JSONValue> wholeRows(const WebTranscriptDocument &document)
{
    // A new builder owes nothing to earlier documents or to the engine's state. The expected rows
    // come from the row builder too, so a comparison tests how rows are sent and not what they
    // say.
    TranscriptRowBuilder builder;
    const QStringList ids = TranscriptRowBuilder::pageRowIDs(document.rows);
    QHash<QString, JSONValue> rows;
    for (qsizetype index = 0; index < ids.size(); ++index) {
        WebTranscriptRow row = builder.webRow(document.rows[index], document);
        // A message that occurs twice would otherwise use one key twice, and the later row would
        // overwrite the earlier one in the hash.
        row.id = ids[index];
        QByteArray json;
        // Written and parsed again so that both sides of a comparison are parsed JSON, as the rows
        // of the patches are.
        row.writeJson(json);
        rows.insert(row.id, JSONValue::parse(json));
    }
    return rows;
}

// Whether `part` holds some of `whole`'s items in `whole`'s order.
bool isInOrder(const QStringList &part, const QStringList &whole)
{
    // The search resumes just after the last match. For a, c in a, b, c it finds 0 and then 2; for
    // c, a it finds 2 and then nothing, so the answer is false. An empty part is in order.
    qsizetype at = 0;
    for (const QString &id : part) {
        at = whole.indexOf(id, at);
        if (at < 0)
            return false;
        ++at;
    }
    return true;
}

// A chat of replies about 1 KB long, ids prefix0, prefix1, …
QList<ChatMessage> longMessages(const QString &prefix, int count)
{
    QList<ChatMessage> messages;
    for (int index = 0; index < count; ++index) {
        // Even indexes are the user's and odd ones the assistant's, so m101 and m299, which other
        // tests lengthen, are replies.
        messages.append(message(prefix + QString::number(index), index % 2 ? u"assistant"_s : u"user"_s,
            u"Message %1 of %2. "_s.arg(index).arg(prefix).repeated(50)));
    }
    return messages;
}

// The rows made from these have the ids message:u1, message:a1 and message:u2.
const QList<ChatMessage> conversation{message(u"u1"_s, u"user"_s, u"Hello"_s),
    message(u"a1"_s, u"assistant"_s, u"Hi there"_s), message(u"u2"_s, u"user"_s, u"More"_s)};

} // namespace

void TranscriptPatchingTest::nothingGoesOutBeforeReady()
{
    Fixture fixture;
    fixture.change([](WebTranscriptDocument &document) { document.rows = rows(conversation); });
    // The delay passes in full, so the missing patch is due to the page not being ready and not to
    // a wait still running.
    fixture.settle();
    QVERIFY(fixture.page.patches.isEmpty());
}

void TranscriptPatchingTest::firstPatchOfAnEmptyChat()
{
    Fixture fixture;
    fixture.ready();
    QCOMPARE(fixture.page.patches.size(), 1);
    // Pins the exact text once: the order of the members, and that removed and inserted are left
    // out when there is nothing to name.
    QCOMPARE(fixture.page.texts[0],
        uR"({"session":"C0:bot:s1","revision":1,"sent":0,"loading":false,"order":[],"changed":[]})"_s);
    const JSONValue &patch = fixture.page.patches[0];
    QCOMPARE(patch[u"session"].string(), u"C0:bot:s1"_s);
    QCOMPARE(patch[u"revision"].number(), 1.0);
    QCOMPARE(patch[u"sent"].number(), 0.0);
    QCOMPARE(patch[u"loading"].isBool(), true);
    // An empty order differs from a missing one: it tells the page to hold no rows, while a
    // missing one leaves the page's order as it is.
    QVERIFY(patch[u"order"].isArray());
    QVERIFY(patch[u"order"].array().isEmpty());
    QVERIFY(patch[u"changed"].isArray());
    QVERIFY(patch[u"changed"].array().isEmpty());
}

void TranscriptPatchingTest::changesCoalesceAndWaitForTheAppliedPatch()
{
    Fixture fixture;
    fixture.change([](WebTranscriptDocument &document) { document.rows = rows(conversation.mid(0, 1)); });
    fixture.ready();
    QCOMPARE(fixture.page.patches.size(), 1);

    // In flight: changes wait for the page's answer, however much time passes.
    fixture.change([](WebTranscriptDocument &document) { document.rows = rows(conversation.mid(0, 2)); });
    // Follows the previous change without a delay or an answer between them, so both have to end
    // up in one patch.
    fixture.change([](WebTranscriptDocument &document) { document.rows = rows(conversation); });
    fixture.settle();
    QCOMPARE(fixture.page.patches.size(), 1);

    fixture.apply();
    QCOMPARE(fixture.page.patches.size(), 2);
    const JSONValue &patch = fixture.page.patches[1];
    // The revision counts patches, not documents: the engine was given four documents by now and
    // this is its second patch.
    QCOMPARE(patch[u"revision"].number(), 2.0);
    QCOMPARE(changedIDs(patch), (QStringList{u"message:a1"_s, u"message:u2"_s}));
    // The page has its order: the new rows come after its last.
    QVERIFY(patch[u"order"].isNull());
    // The run names no row to go before, which places it at the end.
    QCOMPARE(patch[u"inserted"].toJson(), R"([{"ids":["message:a1","message:u2"]}])"_ba);

    // Applied and unchanged: nothing more goes out.
    fixture.apply();
    // Sets the name it already has, so the engine is handed a document equal to the one before.
    fixture.change([](WebTranscriptDocument &document) { document.profileName = u"Bot"_s; });
    fixture.settle();
    QCOMPARE(fixture.page.patches.size(), 2);
}

void TranscriptPatchingTest::sessionChangeResendsEveryRow()
{
    Fixture fixture;
    fixture.change([](WebTranscriptDocument &document) { document.rows = rows(conversation); });
    fixture.ready();
    fixture.apply();

    // Only the session differs. The page holds equal rows under the same ids, yet they belong to
    // another chat and must all be sent again.
    fixture.change([](WebTranscriptDocument &document) { document.session = u"C0:bot:s2"_s; });
    fixture.settle();
    QCOMPARE(fixture.page.patches.size(), 2);
    const JSONValue &patch = fixture.page.patches[1];
    QCOMPARE(patch[u"session"].string(), u"C0:bot:s2"_s);
    // The revision goes on across sessions and does not start over at 1.
    QCOMPARE(patch[u"revision"].number(), 2.0);
    QCOMPARE(changedIDs(patch), (QStringList{u"message:u1"_s, u"message:a1"_s, u"message:u2"_s}));
    // The full order goes along, since the rows of the former session are no basis for insertions.
    QCOMPARE(strings(patch[u"order"]), changedIDs(patch));
}

void TranscriptPatchingTest::streamingReplyIsResentThenSealed()
{
    Fixture fixture;
    QList<ChatMessage> messages{message(u"u1"_s, u"user"_s, u"Write"_s), message(u"a1"_s, u"assistant"_s, u"On"_s)};
    fixture.change([&](WebTranscriptDocument &document) {
        document.rows = rows(messages);
        // Both members are set, which makes the assistant's row count as streaming while the
        // user's row of the same turn does not.
        document.isSending = true;
        document.activeTurnID = u"u1"_s;
    });
    fixture.ready();
    const JSONValue first = fixture.page.patches[0];
    QCOMPARE(first[u"changed"].array()[0][u"streaming"].boolValue(), false);
    QCOMPARE(first[u"changed"].array()[1][u"streaming"].boolValue(), true);

    // Only the new end of the text goes, after the part the page has.
    for (const auto &[more, kept, added] : {std::tuple{u"On it"_s, 2, u" it"_s}, std::tuple{u"On it."_s, 5, u"."_s}}) {
        messages[1].content = more;
        // The patch before is still in flight here, so apply() both answers it and lets this
        // change out.
        fixture.change([&](WebTranscriptDocument &document) { document.rows = rows(messages); });
        fixture.apply();
        const JSONValue &patch = fixture.page.patches.last();
        QCOMPARE(changedIDs(patch), QStringList{u"message:a1"_s});
        QCOMPARE(patch[u"changed"].array()[0][u"content"].string(), added);
        // The offset is the length of the text the page has: 2 for "On", then 5 for "On it". A
        // missing offset reads as -1 and fails, as the whole text would then have been sent.
        QCOMPARE(patch[u"changed"].array()[0][u"contentFrom"].number().value_or(-1), double(kept));
        QCOMPARE(patch[u"changed"].array()[0][u"streaming"].boolValue(), true);
        QVERIFY(patch[u"order"].isNull());
    }

    // The text stays the same, so the row goes out again for its streaming flag alone.
    fixture.change([](WebTranscriptDocument &document) { document.isSending = false; });
    fixture.apply();
    const JSONValue &sealed = fixture.page.patches.last();
    // The first patch, two for the growing text and one for the end of the stream.
    QCOMPARE(fixture.page.patches.size(), 4);
    QCOMPARE(changedIDs(sealed), QStringList{u"message:a1"_s});
    QCOMPARE(sealed[u"changed"].array()[0][u"streaming"].boolValue(), false);
}

void TranscriptPatchingTest::removedRowIsNamedAlone()
{
    Fixture fixture;
    fixture.change([](WebTranscriptDocument &document) { document.rows = rows(conversation); });
    fixture.ready();
    fixture.apply();

    // Leaves out the middle message. The rows around it keep their content and their order, so the
    // removal is all the patch needs to say.
    fixture.change([](WebTranscriptDocument &document) { document.rows = rows({conversation[0], conversation[2]}); });
    fixture.settle();
    const JSONValue &patch = fixture.page.patches.last();
    QCOMPARE(fixture.page.patches.size(), 2);
    QVERIFY(patch[u"changed"].array().isEmpty());
    QVERIFY(patch[u"order"].isNull());
    QVERIFY(patch[u"inserted"].isNull());
    QCOMPARE(strings(patch[u"removed"]), QStringList{u"message:a1"_s});
}

void TranscriptPatchingTest::repeatedMessagesKeepTheirRowsAndSettle()
{
    // A history page can hold one message twice; here "a1" comes three times, once as an exact
    // repeat, and a later message already has the id a repeat would first be given.
    const QList<ChatMessage> messages{message(u"u1"_s, u"user"_s, u"Hello"_s),
        message(u"a1"_s, u"assistant"_s, u"First"_s),
        message(
            u"a1"_s, u"assistant"_s, u"Second"_s, {attachment(u"f1"_s, u"notes.txt"_s, u"text/plain"_s, "notes"_ba)}),
        message(u"a1"_s, u"assistant"_s, u"First"_s), message(u"a1#2"_s, u"assistant"_s, u"Own id"_s)};
    Fixture fixture;
    fixture.change([&](WebTranscriptDocument &document) { document.rows = rows(messages); });
    fixture.ready();
    // The first a1 keeps the plain id. #2 is the last message's own id, though that message comes
    // later, so the repeats get #3 and #4: all ids of the document must be known before a repeat
    // is given one.
    const QStringList ids{u"message:u1"_s, u"message:a1"_s, u"message:a1#3"_s, u"message:a1#4"_s, u"message:a1#2"_s};
    QCOMPARE(strings(fixture.page.patches[0][u"order"]), ids);
    QCOMPARE(changedIDs(fixture.page.patches[0]), ids);
    QStringList contents;
    for (const JSONValue &row : fixture.page.patches[0][u"changed"].array())
        contents.append(row[u"content"].string().value_or(QString()));
    // The exact repeat of "First" remains a row of its own and is not merged with the earlier one.
    QCOMPARE(contents, (QStringList{u"Hello"_s, u"First"_s, u"Second"_s, u"First"_s, u"Own id"_s}));

    // Applied: nothing differs any more, however often the chat is published again.
    fixture.apply();
    for (int round = 0; round < 3; ++round) {
        // The edit is empty but the document is published again. Ids that came out differently
        // from one time to the next would cause a patch here.
        fixture.change([](WebTranscriptDocument &) {});
        fixture.settle();
    }
    QCOMPARE(fixture.page.patches.size(), 1);

    // The page names a repeat by its own row id.
    QList<MessageAttachment> previewed;
    connect(&fixture.engine, &TranscriptPatchEngine::attachmentPreviewRequested, &fixture.engine,
        [&](const MessageAttachment &attachment) { previewed.append(attachment); });
    fixture.engine.receive(
        QJsonObject{{u"kind"_s, u"attachment"_s}, {u"rowID"_s, u"message:a1#3"_s}, {u"id"_s, u"f1"_s}});
    // The plain id stands for the first a1, which has no attachment f1, so this request must give
    // no preview even though a repeat has one.
    fixture.engine.receive(
        QJsonObject{{u"kind"_s, u"attachment"_s}, {u"rowID"_s, u"message:a1"_s}, {u"id"_s, u"f1"_s}});
    QCOMPARE(previewed.size(), 1);
    QCOMPARE(previewed[0].name, u"notes.txt"_s);
}

void TranscriptPatchingTest::sentOrLoadingAloneSendsAnEmptyPatch()
{
    Fixture fixture;
    fixture.change([](WebTranscriptDocument &document) { document.rows = rows(conversation); });
    fixture.ready();
    fixture.apply();

    fixture.change([](WebTranscriptDocument &document) { document.sentCount = 1; });
    fixture.settle();
    // Answered before the next change, so that the two changes arrive in patches of their own.
    fixture.apply();
    fixture.change([](WebTranscriptDocument &document) { document.loading = true; });
    fixture.settle();
    QCOMPARE(fixture.page.patches.size(), 3);
    for (const JSONValue &patch : {fixture.page.patches[1], fixture.page.patches[2]}) {
        QVERIFY(patch[u"changed"].array().isEmpty());
        // No order means that the page keeps its rows; an empty one would clear them.
        QVERIFY(patch[u"order"].isNull());
    }
    QCOMPARE(fixture.page.patches[1][u"sent"].number(), 1.0);
    QCOMPARE(fixture.page.patches[2][u"loading"].boolValue(), true);
}

void TranscriptPatchingTest::latestRequestFollowsTheAppliedPatch()
{
    Fixture fixture;
    fixture.ready();
    fixture.apply();

    // Due with a patch: asked only once the page has applied it.
    fixture.change([](WebTranscriptDocument &document) {
        document.rows = rows(conversation);
        // Set together with the rows, so the request becomes due while their patch has yet to go
        // out.
        document.latestRequest = 1;
    });
    fixture.settle();
    QCOMPARE(fixture.page.patches.size(), 2);
    // The patch is out but unanswered. Asking now would show the end of a page that does not have
    // the new rows yet.
    QCOMPARE(fixture.page.latestCalls, 0);
    fixture.apply();
    QCOMPARE(fixture.page.latestCalls, 1);

    // Nothing to send: asked at once, without an update, and each request only once.
    fixture.change([](WebTranscriptDocument &document) { document.latestRequest = 2; });
    fixture.settle();
    // Publishes the document again with the request still at 2, which must not count as a new one.
    // The name shows in none of these rows, so no patch goes out either.
    fixture.change([](WebTranscriptDocument &document) { document.profileName = u"Same"_s; });
    fixture.settle();
    QCOMPARE(fixture.page.latestCalls, 2);
    QCOMPARE(fixture.page.patches.size(), 2);
}

void TranscriptPatchingTest::failedUpdateEndsTheExchange()
{
    Fixture fixture;
    QSignalSpy failed(&fixture.engine, &TranscriptPatchEngine::updateFailed);
    fixture.ready();
    // Answers the page directly, since the fixture's apply() would report success.
    fixture.page.answer(false);
    QCOMPARE(failed.size(), 1);
    QVERIFY(!fixture.engine.isReady());

    fixture.change([](WebTranscriptDocument &document) {
        document.rows = rows(conversation);
        document.latestRequest = 1;
    });
    // Rows and a request for the latest message are both waiting, and neither may reach the page
    // after the failure.
    fixture.settle();
    QCOMPARE(fixture.page.patches.size(), 1);
    QCOMPARE(fixture.page.latestCalls, 0);
}

void TranscriptPatchingTest::secondReadyResendsNothing()
{
    Fixture fixture;
    fixture.change([](WebTranscriptDocument &document) { document.rows = rows(conversation); });
    fixture.ready();
    fixture.apply();
    // The page already has every row and nothing changed since, so the number of patches stays at
    // 1.
    fixture.ready();
    QCOMPARE(fixture.page.patches.size(), 1);
}

void TranscriptPatchingTest::thumbnailArrivesInALaterPatch()
{
    const QByteArray png = encodedPicture({1200, 600}, Qt::darkCyan);
    const QList<ChatMessage> messages{
        message(u"u1"_s, u"user"_s, u"Look"_s, {attachment(u"p1"_s, u"photo.png"_s, u"image/png"_s, std::nullopt)})};

    Fixture fixture;
    fixture.change([&](WebTranscriptDocument &document) { document.rows = rows(messages); });
    fixture.ready();
    // The attachment comes without its bytes. Its type is enough to mark it as an image, but there
    // is nothing to make a thumbnail from.
    const JSONValue first = fixture.page.patches[0][u"changed"].array()[0][u"attachments"].array()[0];
    QCOMPARE(first[u"isImage"].boolValue(), true);
    QVERIFY(first[u"thumbnail"].isNull());
    fixture.apply();

    // The conversation fetched the bytes; the thumbnail is made off the GUI thread.
    fixture.change([&](WebTranscriptDocument &document) { document.attachmentPreviews.insert(u"p1"_s, png); });
    fixture.settle();
    // The fetched bytes by themselves change nothing the page shows.
    QCOMPARE(fixture.page.patches.size(), 1);
    QVERIFY(spinUntil([&] {
        // The clock has to move in every round, because the patch waits for the coalescing delay
        // once the thumbnail is done.
        fixture.settle();
        return fixture.page.patches.size() == 2;
    }));
    const JSONValue thumbnail = fixture.page.patches[1][u"changed"].array()[0][u"attachments"].array()[0][u"thumbnail"];
    const QString url = thumbnail.string().value_or(QString());
    QVERIFY(url.startsWith(u"data:image/jpeg;base64,"_s));
    // Skips the 23 characters of the prefix checked above; what follows is the base64 text.
    const QImage decoded = QImage::fromData(QByteArray::fromBase64(url.mid(23).toLatin1()), "JPEG");
    // The 1200 by 600 picture is scaled by 0.4 on both sides, so its proportions stay.
    QCOMPARE(decoded.size(), QSize(480, 240));
}

void TranscriptPatchingTest::longChangeReachesThePageEndFirst_data()
{
    // The first number of messages is on the page before the change, and the second number then
    // comes above them. The last column names what happens to the chat once the first patch of the
    // change is out.
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("added");
    QTest::addColumn<QString>("meanwhile");

    QTest::newRow("a long chat opens") << 0 << 400 << QString();
    QTest::newRow("earlier messages arrive above the shown ones") << 20 << 300 << QString();
    QTest::newRow("a reply longer than a patch") << 0 << 200 << u"long reply"_s;
    // A text longer than a patch may carry goes in pieces.
    QTest::newRow("a reply of megabytes") << 0 << 200 << u"huge reply"_s;
    QTest::newRow("messages added at the end meanwhile") << 0 << 300 << u"append"_s;
    QTest::newRow("rows edited and removed meanwhile") << 0 << 300 << u"edit"_s;
    QTest::newRow("another chat opens meanwhile") << 0 << 300 << u"session"_s;
    // The reply at the end goes out whole with every patch, and is longer than one.
    QTest::newRow("a long reply streams meanwhile") << 0 << 300 << u"stream"_s;
}

void TranscriptPatchingTest::longChangeReachesThePageEndFirst()
{
    QFETCH(int, shown);
    QFETCH(int, added);
    QFETCH(QString, meanwhile);

    QList<ChatMessage> messages = longMessages(u"m"_s, shown + added);
    // 31 characters 8000 times make 248,000: more than the 96 KiB a patch of several new rows may
    // hold, but under the limit of 262,144 for a single content, so the row can go alone in one
    // piece.
    if (meanwhile == u"long reply")
        messages[101].content = u"A reply longer than any patch. "_s.repeated(8000);
    // 25 UTF-16 units 90,000 times make 2,250,000, which takes at least nine pieces. The emoji is
    // a surrogate pair, so a cut between its halves would spoil the joined text.
    if (meanwhile == u"huge reply")
        messages[101].content = u"A reply of 🤖 megabytes. "_s.repeated(90000);
    Fixture fixture;
    PageModel page;
    // Leaves out the first messages, so the page starts with just the last ones, or with none if
    // the chat is only now opened.
    fixture.change([&](WebTranscriptDocument &document) { document.rows = rows(messages.mid(added)); });
    fixture.ready();
    page.apply(fixture.page.patches.last());
    fixture.apply();
    const QStringList shownIDs = page.order;
    // The index that the first patch of the change will have.
    const qsizetype before = fixture.page.patches.size();

    fixture.change([&](WebTranscriptDocument &document) { document.rows = rows(messages); });
    fixture.settle();
    // Before the change, the last row of the chat as it then was.
    const QString lastID = page.order.value(page.order.size() - 1);
    while (fixture.page.pending) {
        const qsizetype index = fixture.page.patches.size() - 1;
        // The reference holds until fixture.apply() below, since the edits in between only wait
        // while this patch is in flight.
        const JSONValue &patch = fixture.page.patches[index];
        const QStringList changed = changedIDs(patch);
        // Ends the test if patches keep coming without the page ever being complete.
        QVERIFY(index - before < 100);
        // Rows the page lacks come a few dozen kilobytes a patch, but for a row longer than that,
        // which comes alone; rows it shows otherwise go out at once.
        qsizetype added = 0;
        qsizetype addedSize = 0;
        for (const JSONValue &row : patch[u"changed"].array()) {
            // Judged by the page as it was before this patch, which is why the model applies it
            // only further down. A row the page already has does not count towards the size.
            if (!page.rows.contains(row[u"id"].string().value_or(QString()))) {
                ++added;
                addedSize += row.toJson().size();
            }
        }
        // One row may be of any size, so that a long reply can be sent at all; two or more
        // together have to stay under 96 KiB of JSON.
        QVERIFY2(added <= 1 || addedSize < 96 * 1024, qPrintable(QString::number(addedSize)));
        for (const JSONValue &row : patch[u"changed"].array())
            QVERIFY(row[u"content"].string().value_or(QString()).size() <= 256 * 1024);
        for (const QString &id : shownIDs)
            QVERIFY2(!changed.contains(id), qPrintable(id));
        page.apply(patch);
        // The document already includes the edits of earlier rounds, as those were made before
        // this patch was built.
        const QStringList documentOrder = TranscriptRowBuilder::pageRowIDs(fixture.document.rows);
        QVERIFY(isInOrder(page.order, documentOrder));
        if (index == before) {
            // The end first.
            QCOMPARE(page.order.last(), documentOrder.last());
            // The change is too big for one patch, so the page has to be incomplete here;
            // otherwise the edits below would not meet a half-sent chat.
            QVERIFY(page.order.size() < documentOrder.size());
            if (meanwhile == u"append") {
                messages += longMessages(u"n"_s, 2);
            } else if (meanwhile == u"edit") {
                // m3 is near the start and still to be sent, while m298 is near the end and
                // already on the page. m297 is removed last, as removing it moves the indexes
                // after it.
                messages[3].content = u"Edited before it was sent"_s;
                messages[298].content = u"Edited after it was sent"_s;
                messages.removeAt(297);
            } else if (meanwhile == u"session") {
                messages = longMessages(u"o"_s, 250);
                // This hands over the new session with the old rows, and the next change brings
                // the new rows. Both happen while a patch is in flight, so the engine sends only
                // the final state.
                fixture.change([](WebTranscriptDocument &document) { document.session = u"C0:bot:s2"_s; });
            }
            fixture.change([&](WebTranscriptDocument &document) { document.rows = rows(messages); });
        }
        if (meanwhile == u"stream" && page.order.size() < documentOrder.size()) {
            // 22 characters 5000 times add 110,000 in the first round, more than a patch of
            // several new rows may hold. Later rounds add one sentence, so the last row keeps
            // changing while earlier rows are still to come.
            messages.last().content += u"More of a long reply. "_s.repeated(index == before ? 5000 : 1);
            fixture.change([&](WebTranscriptDocument &document) { document.rows = rows(messages); });
        }
        fixture.apply();
    }
    // At least three patches followed the change, so it was really split.
    QVERIFY(fixture.page.patches.size() - before > 2);
    QVERIFY(shown == 0 || lastID == page.order.last());

    // As the whole chat in one patch.
    const QHash<QString, JSONValue> whole = wholeRows(fixture.document);
    QCOMPARE(page.order, TranscriptRowBuilder::pageRowIDs(fixture.document.rows));
    // Finds rows the page still holds although its order no longer names them.
    QCOMPARE(page.rows.size(), whole.size());
    for (const QString &id : std::as_const(page.order))
        QVERIFY2(page.rows.value(id) == whole.value(id), qPrintable(id));
    QCOMPARE(fixture.page.patches.last()[u"session"].string(), fixture.document.session);
}

void TranscriptPatchingTest::pageHoldsEachDocumentAsAWholeOne_data()
{
    QTest::addColumn<Documents>("documents");

    const WebTranscriptDocument base{{}, u"C0:bot:s1"_s, u"Bot"_s, u"bot"_s, {}, false, std::nullopt, 0, false, {}, 0};
    // Starts from the base each time, so an edit made for one state does not carry over to the
    // next.
    const auto with = [&](ChunkedList<ChatRow> rows, const std::function<void(WebTranscriptDocument &)> &edit = {}) {
        WebTranscriptDocument document = base;
        document.rows = std::move(rows);
        if (edit)
            edit(document);
        return document;
    };
    // The agent scout occurs in this tool's arguments and in the text of message m1, so a new name
    // for its profile can alter rows whose messages stay the same.
    const ToolActivity handoff(u"t1"_s, u"c1"_s, u"message_agent"_s, u"look around"_s, u"sent"_s, true, false,
        JSONValue(JSONObject{{u"target"_s, u"@scout"_s}}));
    const ToolActivity running(u"t2"_s, u"c2"_s, u"terminal"_s, u"ls"_s, std::nullopt, false, false, JSONValue());
    const QList<ChatRow> handoffs
        = rows({message(u"u1"_s, u"user"_s, u"Ask"_s),
                   message(u"m1"_s, u"assistant"_s, u"[Message from agent 'scout']: found it"_s)},
            {{u"u1"_s, {handoff, running}}});
    const AgentProfile scout(u"scout"_s, u"Scout"_s, std::nullopt);
    const AgentProfile renamedScout(u"scout"_s, u"Scout the second"_s, std::nullopt);

    QTest::newRow("the chat's bot renamed")
        << Documents{with(handoffs), with(handoffs, [](auto &document) { document.profileName = u"Bot two"_s; })};
    QTest::newRow("another bot renamed") << Documents{
        with(handoffs, [&](auto &document) { document.profiles = {scout}; }),
        with(handoffs, [&](auto &document) { document.profiles = {renamedScout}; })};
    // The third state still names the turn but no longer sends, so a turn runs only if both
    // members say so.
    QTest::newRow("a turn starts and stops running") << Documents{with(handoffs),
        with(handoffs,
            [](auto &document) {
                document.isSending = true;
                document.activeTurnID = u"u1"_s;
            }),
        with(handoffs, [](auto &document) { document.activeTurnID = u"u1"_s; })};
    QTest::newRow("a row leaves and comes back") << Documents{
        with(rows(conversation)), with(rows({conversation[0], conversation[2]})), with(rows(conversation))};
    // The ids stay equal and the two texts share no beginning, so the page must replace the
    // content rather than continue it.
    QTest::newRow("a message edited under its id") << Documents{with(rows(conversation)),
        with(rows({conversation[0], message(u"a1"_s, u"assistant"_s, u"Edited"_s), conversation[2]})),
        with(rows(conversation))};
    // The second a1 comes after u2 and needs an id of its own, which then has to leave the page
    // again.
    QTest::newRow("a message repeated, then once again") << Documents{
        with(rows(conversation)), with(rows(conversation + conversation.mid(1, 1))), with(rows(conversation))};
    const QList<ChatMessage> chat = longMessages(u"m"_s, 400);
    QTest::newRow("earlier pages arrive, then a message at the end") << Documents{with(rows(chat.mid(300))),
        with(rows(chat.mid(100))), with(rows(chat)), with(rows(chat + longMessages(u"n"_s, 1)))};
    // As the conversation hands them on: each page of older messages before the rows shown, in
    // chunks of its own, the rows after it shared.
    ChunkedList<ChatRow> paged = rows(chat.mid(300));
    Documents pages{with(paged)};
    // Puts m200 to m299 on top, then m100 to m199, then m0 to m99, and keeps the list after each
    // step as a state of its own.
    for (int page = 2; page >= 0; --page) {
        paged.prepend(rows(chat.mid(page * 100, 100)));
        pages.append(with(paged));
    }
    paged.append(rows(longMessages(u"n"_s, 1)));
    pages.append(with(paged));
    QTest::newRow("earlier pages arrive in chunks of their own") << pages;
    // No row changes its content, so only the order can tell the page about it.
    QTest::newRow("rows change places") << Documents{with(rows(conversation)),
        with(rows({conversation[2], conversation[0], conversation[1]})), with(rows(conversation))};
    QTest::newRow("another chat with the same rows") << Documents{
        with(rows(conversation)), with(rows(conversation), [](auto &document) { document.session = u"C0:bot:s2"_s; })};
}

void TranscriptPatchingTest::pageHoldsEachDocumentAsAWholeOne()
{
    QFETCH(Documents, documents);

    Fixture fixture;
    PageModel page;
    fixture.ready();
    for (const WebTranscriptDocument &document : std::as_const(documents)) {
        // Replaces the fixture's whole document, so the session, the profiles and the flags change
        // along with the rows.
        fixture.change([&](WebTranscriptDocument &shown) { shown = document; });
        fixture.settle();
        // ready() left the patch of the empty chat in flight, so the first round applies that one
        // and the document's own patches follow.
        for (int patches = 0; fixture.page.pending; ++patches) {
            QVERIFY(patches < 100);
            // The model comes first, because fixture.apply() may send the next patch and last()
            // would then skip this one.
            page.apply(fixture.page.patches.last());
            fixture.apply();
        }
        const QHash<QString, JSONValue> whole = wholeRows(document);
        // Compared after every document, since a later patch could cover up a wrong state in
        // between.
        QCOMPARE(page.order, TranscriptRowBuilder::pageRowIDs(document.rows));
        QCOMPARE(page.rows.size(), whole.size());
        for (const QString &id : std::as_const(page.order))
            QVERIFY2(page.rows.value(id) == whole.value(id), qPrintable(id));
    }
}

void TranscriptPatchingTest::olderPagesGoAboveTheShownRows()
{
    // A long chat opens at its end; its older pages come one by one, each put before what the
    // conversation shows, sharing the rest.
    QList<ChatMessage> messages = longMessages(u"m"_s, 600);
    Fixture fixture;
    PageModel page;
    ChunkedList<ChatRow> shown = rows(messages.mid(400));
    fixture.change([&](WebTranscriptDocument &document) { document.rows = shown; });
    fixture.ready();
    for (int patches = 0; fixture.page.pending; ++patches) {
        QVERIFY(patches < 100);
        page.apply(fixture.page.patches.last());
        fixture.apply();
    }
    // First m200 to m399 arrive above m400, then m0 to m199 above m200.
    for (int older = 1; older >= 0; --older) {
        const QString firstShown = page.order.constFirst();
        shown.prepend(rows(messages.mid(older * 200, 200)));
        fixture.change([&](WebTranscriptDocument &document) { document.rows = shown; });
        fixture.settle();
        QVERIFY(fixture.page.pending);
        for (int patches = 0; fixture.page.pending; ++patches) {
            QVERIFY(patches < 100);
            const JSONValue &patch = fixture.page.patches.last();
            // Only the rows that come, each run before the row below it; the page keeps its order.
            QVERIFY(patch[u"order"].isNull());
            QVERIFY(patch[u"removed"].isNull());
            const JSONArray runs = patch[u"inserted"].array();
            QCOMPARE(runs.size(), qsizetype(1));
            QCOMPARE(strings(runs[0][u"ids"]), changedIDs(patch));
            // The anchor is the page's top row before this patch. Each batch is therefore the part
            // just above what the page has, and the rows grow upwards without a gap.
            QCOMPARE(runs[0][u"before"].string(), page.order.constFirst());
            page.apply(patch);
            fixture.apply();
        }
        QCOMPARE(page.order, TranscriptRowBuilder::pageRowIDs(shown));
        // The row that was on top is still there and now has others above it.
        QVERIFY(page.order.indexOf(firstShown) > 0);
    }

    // A reply that streams after them goes alone.
    messages.append(message(u"a600"_s, u"assistant"_s, u"Writing"_s));
    // Builds rows from m599 and the new reply, then drops the first, so only the reply's row is
    // added and the existing chunks stay shared.
    shown.append(rows(messages.mid(599)).mid(1));
    fixture.change([&](WebTranscriptDocument &document) {
        document.rows = shown;
        document.isSending = true;
        document.activeTurnID = u"m599"_s;
    });
    fixture.settle();
    page.apply(fixture.page.patches.last());
    fixture.apply();
    // Read after the answer, so a further patch that sent more rows would be noticed as well.
    QCOMPARE(changedIDs(fixture.page.patches.last()), QStringList{u"message:a600"_s});
    QCOMPARE(page.order.constLast(), u"message:a600"_s);
    QCOMPARE(page.order.size(), qsizetype(601));
    const QHash<QString, JSONValue> whole = wholeRows(fixture.document);
    for (const QString &id : std::as_const(page.order))
        QVERIFY2(page.rows.value(id) == whole.value(id), qPrintable(id));
}

void TranscriptPatchingTest::pageMessages_data()
{
    // An empty expected text means that the message must cause no signal at all.
    QTest::addColumn<QByteArray>("posted");
    QTest::addColumn<QString>("expected");

    QTest::newRow("following") << R"({"kind":"following","value":false})"_ba << u"following false"_s;
    QTest::newRow("following without a Boolean") << R"({"kind":"following","value":"no"})"_ba << QString();
    QTest::newRow("interaction") << R"({"kind":"interaction"})"_ba << u"interaction"_s;
    // The scheme is matched whatever its case and comes out in lower case.
    QTest::newRow("https link in capitals")
        << R"({"kind":"link","url":"HTTPS://example.com/a"})"_ba << u"link https://example.com/a"_s;
    QTest::newRow("mailto link") << R"({"kind":"link","url":"mailto:a@example.com"})"_ba
                                 << u"link mailto:a@example.com"_s;
    // The attach parameter is taken out of the query, while the subject stays.
    QTest::newRow("mailto link with an attachment")
        << R"({"kind":"link","url":"mailto:a@example.com?attach=/etc/passwd&subject=Hi"})"_ba
        << u"link mailto:a@example.com?subject=Hi"_s;
    QTest::newRow("file link") << R"({"kind":"link","url":"file:///etc/passwd"})"_ba << QString();
    QTest::newRow("javascript link") << R"({"kind":"link","url":"javascript:steal"})"_ba << QString();
    QTest::newRow("link without scheme") << R"({"kind":"link","url":"example.com"})"_ba << QString();
    QTest::newRow("attachment") << R"({"kind":"attachment","rowID":"message:u1","id":"f1"})"_ba << u"preview f1"_s;
    QTest::newRow("attachment shown") << R"({"kind":"attachmentVisible","rowID":"message:u1","id":"f1"})"_ba
                                      << u"shown f1"_s;
    // The document has a tool activity for u1, but an attachment is found only through the row of
    // its message.
    QTest::newRow("attachment of an activity row")
        << R"({"kind":"attachment","rowID":"activity:u1","id":"f1"})"_ba << QString();
    QTest::newRow("unknown attachment") << R"({"kind":"attachment","rowID":"message:u1","id":"f2"})"_ba << QString();
    // The kind is matched with its case, so "Ready" is not the ready message.
    QTest::newRow("unknown kind") << R"({"kind":"Ready"})"_ba << QString();
    QTest::newRow("kind not a string") << R"({"kind":1})"_ba << QString();
    QTest::newRow("not an object") << R"(["ready"])"_ba << QString();
}

void TranscriptPatchingTest::pageMessages()
{
    QFETCH(QByteArray, posted);
    QFETCH(QString, expected);

    Fixture fixture;
    ChatTurn::LiveTools tools{
        {u"u1"_s, {ToolActivity(u"t1"_s, u"c1"_s, u"terminal"_s, u"ls"_s, std::nullopt, false, false, JSONValue())}}};
    // The page never reports ready in this test, so a row is looked up in the document even though
    // no patch has carried it.
    fixture.change([&](WebTranscriptDocument &document) {
        document.rows = rows(
            {message(u"u1"_s, u"user"_s, u"See"_s, {attachment(u"f1"_s, u"notes.txt"_s, u"text/plain"_s, "notes"_ba)})},
            tools);
    });
    // The signals share one list, so a wrong or additional signal fails the comparison too.
    QStringList seen;
    TranscriptPatchEngine &engine = fixture.engine;
    connect(&engine, &TranscriptPatchEngine::followingReported, &engine,
        [&](bool value) { seen.append(u"following "_s + (value ? u"true"_s : u"false"_s)); });
    connect(&engine, &TranscriptPatchEngine::interacted, &engine, [&] { seen.append(u"interaction"_s); });
    connect(&engine, &TranscriptPatchEngine::linkFollowed, &engine,
        [&](const QUrl &url) { seen.append(u"link "_s + url.toString()); });
    connect(&engine, &TranscriptPatchEngine::attachmentPreviewRequested, &engine,
        [&](const MessageAttachment &attachment) { seen.append(u"preview "_s + attachment.id); });
    connect(&engine, &TranscriptPatchEngine::attachmentShown, &engine,
        [&](const MessageAttachment &attachment) { seen.append(u"shown "_s + attachment.id); });

    const QJsonDocument json = QJsonDocument::fromJson(posted);
    // Passes on an array as it is, since the engine has to cope with a posted value that is not an
    // object.
    engine.receive(json.isObject() ? QJsonValue(json.object()) : QJsonValue(json.array()));
    QCOMPARE(seen, expected.isEmpty() ? QStringList() : QStringList{expected});
}

// Runs with a core application and no windows; the picture test gets by with that because QImage
// needs no GUI application.
QTEST_GUILESS_MAIN(TranscriptPatchingTest)
#include "tst_transcriptpatching.moc"
