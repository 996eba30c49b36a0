/*
 * Checks how chat rows become the rows the transcript page is given, and how picture thumbnails
 * are made and cached on the way. The row tests build messages and tool calls, turn them into
 * ChatRow values with rows(), wrap these in a WebTranscriptDocument and read what
 * TranscriptRowBuilder::webRow returns, as fields or as JSON. A thumbnail is not there when a row
 * first wants it: a first webRow call starts the work, thumbnailReady tells that it is done, and a
 * later call returns it. The cache belongs to the builder, so such a test keeps one builder
 * throughout.
 */
#include "RunTask.h"
#include "TestFiles.h"
#include "TestPictures.h"
#include "TranscriptTestRows.h"
#include "transcript/TranscriptRowBuilder.h"

#include <QBuffer>
#include <QImageReader>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace Qt::StringLiterals;
using namespace TranscriptTestRows;

class TranscriptRowsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toolEntries_data();
    void toolEntries();
    void reasoningEntryCarriesOnlyItsText();
    void messageRows();
    void handoffTitles_data();
    void handoffTitles();
    void incomingAgentMessageBecomesAHandoff();
    void attachmentsAndThumbnails();
    void thumbnailsOutliveTheBytesTheyWereMadeFrom();
    void thumbnailsOfLargePictures_data();
    void thumbnailsOfLargePictures();
};

namespace {

// The active turn is fixed at u1, so a row counts as running only when it belongs to that turn and
// isSending is true. "Bot" is the name that the handoff titles are expected to show for this side
// of the exchange.
WebTranscriptDocument document(QList<ChatRow> rows, bool isSending = false, QList<AgentProfile> profiles = {})
{
    WebTranscriptDocument document;
    document.rows = std::move(rows);
    document.session = u"C0:bot:s1"_s;
    document.profileName = u"Bot"_s;
    document.profileID = u"bot"_s;
    document.profiles = std::move(profiles);
    document.isSending = isSending;
    document.activeTurnID = u"u1"_s;
    return document;
}

// The first id is fixed at t1 and shows up in the expected row ids, as in "tool:t1" and
// "handoff:u1:t1". A result of std::nullopt stands for a call that has returned nothing yet, which
// differs from an empty result.
ToolActivity tool(QString name, QString preview, std::optional<QString> result, bool finished, bool failed,
    JSONValue input = JSONValue())
{
    return ToolActivity(
        u"t1"_s, u"c1"_s, std::move(name), std::move(preview), std::move(result), finished, failed, std::move(input));
}

} // namespace

// The rows fix the order in which the status is decided: a failure wins over everything, then a
// finished call, and only an unfinished call depends on whether its turn still runs, giving
// "Running" or "Ended".
void TranscriptRowsTest::toolEntries_data()
{
    QTest::addColumn<ToolActivity>("activity");
    QTest::addColumn<bool>("turnIsRunning");
    QTest::addColumn<QString>("status");
    QTest::addColumn<std::optional<QString>>("preview");

    // A test data value must have exactly the type of its column. That is why absent and present
    // previews are both spelled as std::optional<QString>; a bare std::nullopt or QString would
    // not match.
    const auto none = std::optional<QString>();
    QTest::newRow("failed and finished") << tool(u"t"_s, u"ls"_s, u"no such file"_s, true, true) << true << u"Failed"_s
                                         << std::optional(u"ls"_s);
    QTest::newRow("finished in a running turn")
        << tool(u"t"_s, u"ls"_s, u"a b"_s, true, false) << true << u"Finished"_s << std::optional(u"ls"_s);
    QTest::newRow("unfinished in a running turn")
        << tool(u"t"_s, u"ls"_s, none, false, false) << true << u"Running"_s << std::optional(u"ls"_s);
    QTest::newRow("unfinished in an ended turn")
        << tool(u"t"_s, u"ls"_s, none, false, false) << false << u"Ended"_s << std::optional(u"ls"_s);
    // A preview that only repeats the result is dropped, so the same text does not show twice.
    QTest::newRow("preview equal to the result")
        << tool(u"t"_s, u"done"_s, u"done"_s, true, false) << false << u"Finished"_s << none;
    // Without a result there is nothing the preview could repeat, so the empty string stays a
    // present value and does not turn into an absent one.
    QTest::newRow("empty preview without a result")
        << tool(u"t"_s, QString(), none, false, false) << false << u"Ended"_s << std::optional(QString());
}

void TranscriptRowsTest::toolEntries()
{
    QFETCH(ToolActivity, activity);
    QFETCH(bool, turnIsRunning);
    QFETCH(QString, status);
    QFETCH(std::optional<QString>, preview);

    const WebTranscriptRow::Activity entry(ChatTurn::Activity::tool(activity), turnIsRunning);
    QCOMPARE(entry.id, u"tool:t1"_s);
    QCOMPARE(entry.name, std::optional(u"t"_s));
    QCOMPARE(entry.status, std::optional(status));
    QCOMPARE(entry.preview, preview);
    // The content is the result as it stands, so an unfinished call has no content at all.
    QCOMPARE(entry.content, activity.result);
}

void TranscriptRowsTest::reasoningEntryCarriesOnlyItsText()
{
    // The turn is passed as running, yet no status may appear. The comparison of the whole JSON
    // also shows that unset fields are left out and not written as null.
    const WebTranscriptRow::Activity entry(ChatTurn::Activity::reasoning({u"r1"_s, u"Think first"_s}), true);
    QByteArray json;
    entry.writeJson(json);
    QCOMPARE(json, R"({"id":"reasoning:r1","content":"Think first"})"_ba);
}

void TranscriptRowsTest::messageRows()
{
    const QList<ChatMessage> messages{
        message(u"u1"_s, u"user"_s, u"Go"_s), message(u"a1"_s, u"assistant"_s, u"Going"_s)};
    // The tool call hangs on the user message u1, which makes three rows of two messages: the
    // question, its activity and the reply.
    const ChatTurn::LiveTools tools{{u"u1"_s, {tool(u"terminal"_s, u"ls"_s, std::nullopt, false, false)}}};
    const QList<ChatRow> chatRows = rows(messages, tools);
    TranscriptRowBuilder builder;

    // Holds six entries in the end, three rows described while the turn runs and then the same
    // three after it. The same builder serves both passes, so nothing of the first may stick to
    // the second.
    QList<QByteArray> described;
    for (bool isSending : {true, false}) {
        const WebTranscriptDocument shown = document(chatRows, isSending);
        for (const ChatRow &row : chatRows)
            builder.webRow(row, shown).writeJson(described.emplace_back());
    }
    // Between the two halves just two things change: the reply's streaming flag goes from true to
    // false, and the tool's status from "Running" to "Ended". The question and the activity row
    // say that they are not streaming in both.
    QCOMPARE(described,
        (QList<QByteArray>{
            R"({"id":"message:u1","kind":"message","role":"user","content":"Go","streaming":false,"attachments":[]})"_ba,
            R"({"id":"activity:u1","kind":"activity","title":"Reasoning & tools","streaming":false,"activity":[{"id":"tool:t1","name":"terminal","status":"Running","preview":"ls"}]})"_ba,
            R"({"id":"message:a1","kind":"message","role":"assistant","content":"Going","streaming":true,"attachments":[]})"_ba,
            R"({"id":"message:u1","kind":"message","role":"user","content":"Go","streaming":false,"attachments":[]})"_ba,
            R"({"id":"activity:u1","kind":"activity","title":"Reasoning & tools","streaming":false,"activity":[{"id":"tool:t1","name":"terminal","status":"Ended","preview":"ls"}]})"_ba,
            R"({"id":"message:a1","kind":"message","role":"assistant","content":"Going","streaming":false,"attachments":[]})"_ba,
        }));
}

void TranscriptRowsTest::handoffTitles_data()
{
    QTest::addColumn<JSONValue>("input");
    QTest::addColumn<QList<AgentProfile>>("profiles");
    QTest::addColumn<QString>("title");

    const AgentProfile scout(u"scout"_s, u"Scout"_s, std::nullopt);
    const AgentProfile main(u"default"_s, u"Main"_s, std::nullopt);
    const AgentProfile voderi(u"voderi"_s, u"Voderi itself"_s, std::nullopt);
    // The @ signs on either side are taken off before the handle is compared with the profile ids.
    // "@scout@" thus finds the id "scout", and the title shows that profile's name, "Scout".
    QTest::newRow("a bot by its handle") << JSONValue(JSONObject{{u"target"_s, u"@scout@"_s}})
                                         << QList<AgentProfile>{main, scout} << u"Bot → Scout"_s;
    QTest::newRow("@voderi is the default bot")
        << JSONValue(JSONObject{{u"target"_s, u"@voderi"_s}}) << QList<AgentProfile>{scout, main} << u"Bot → Main"_s;
    // The target fits both profiles here, one by its own id and one as the default bot. The one
    // that stands first in the list is taken.
    QTest::newRow("the first of voderi and default") << JSONValue(JSONObject{{u"target"_s, u"voderi"_s}})
                                                     << QList<AgentProfile>{voderi, main} << u"Bot → Voderi itself"_s;
    // A handle that matches no profile is shown as it was written, with its @ sign.
    QTest::newRow("no such bot") << JSONValue(JSONObject{{u"target"_s, u"@ghost"_s}})
                                 << QList<AgentProfile>{scout, main} << u"Bot → @ghost"_s;
    QTest::newRow("no bots known") << JSONValue(JSONObject{{u"target"_s, u"@scout"_s}}) << QList<AgentProfile>{}
                                   << u"Bot → @scout"_s;
    QTest::newRow("no target") << JSONValue() << QList<AgentProfile>{scout} << u"Bot → Agent"_s;
}

void TranscriptRowsTest::handoffTitles()
{
    QFETCH(JSONValue, input);
    QFETCH(QList<AgentProfile>, profiles);
    QFETCH(QString, title);

    // A call of message_agent becomes a handoff row of its own, where other tools end up in an
    // activity row. The input holds the target, from which the title is made.
    const ChatTurn::LiveTools tools{
        {u"u1"_s, {tool(u"message_agent"_s, u"look around"_s, u"sent"_s, true, false, input)}}};
    const QList<ChatRow> chatRows = rows({message(u"u1"_s, u"user"_s, u"Ask"_s)}, tools);
    // Checked before the second row is read by its index: the question comes first, the handoff
    // after it.
    QCOMPARE(chatRows.size(), 2);
    TranscriptRowBuilder builder;
    const WebTranscriptRow row = builder.webRow(chatRows[1], document(chatRows, true, profiles));
    QCOMPARE(row.id, u"handoff:u1:t1"_s);
    QCOMPARE(row.kind, u"handoff"_s);
    QCOMPARE(row.title, std::optional(title));
    // The expected text comes from AgentHandoff for an equal call, so this checks that the row
    // passes the detail on, whatever its wording.
    QCOMPARE(row.content,
        std::optional(
            AgentHandoff::tool(tool(u"message_agent"_s, u"look around"_s, u"sent"_s, true, false, input))->detail()));
    QVERIFY(!row.role && !row.attachments && !row.activity && !row.streaming);
}

void TranscriptRowsTest::incomingAgentMessageBecomesAHandoff()
{
    // The sender is taken from this opening. No profiles are given, so the title shows the handle
    // "scout" as it stands.
    const QString text = u"[Message from agent 'scout']: found it"_s;
    // The message carries an attachment so that the check below means something: a handoff row
    // leaves it out.
    const QList<ChatRow> chatRows = rows({message(u"u1"_s, u"user"_s, u"Ask"_s),
        message(u"m1"_s, u"assistant"_s, text, {attachment(u"f"_s, u"a.txt"_s, u"text/plain"_s, "a"_ba)})});
    TranscriptRowBuilder builder;
    const WebTranscriptRow row = builder.webRow(chatRows.last(), document(chatRows, true));
    QCOMPARE(row.kind, u"handoff"_s);
    QCOMPARE(row.title, std::optional(u"scout → Bot"_s));
    QCOMPARE(row.content, std::optional(text));
    QVERIFY(!row.role && !row.attachments && !row.streaming);
}

void TranscriptRowsTest::attachmentsAndThumbnails()
{
    // The same PNG bytes also go into the attachment declared as a PDF, so it is the declared
    // type, not the content, that decides whether something counts as a picture.
    const QByteArray png = encodedPicture({300, 150}, Qt::transparent);
    const QList<ChatRow> chatRows = rows({message(u"u1"_s, u"user"_s, u"Files"_s,
        {attachment(u"pdf"_s, u"invoice\u202Efdp.exe"_s, u"application/pdf"_s, png),
            attachment(u"own"_s, u"own.png"_s, u"image/png"_s, png),
            attachment(u"broken"_s, u"broken.png"_s, u"image/png"_s, "not a picture"_ba),
            attachment(u"remote"_s, u"remote.png"_s, u"image/png"_s, std::nullopt)})});
    TranscriptRowBuilder builder;
    QSignalSpy made(&builder.thumbnails(), &TranscriptThumbnails::thumbnailReady);
    const WebTranscriptDocument shown = document(chatRows);
    // Each call builds the row anew and so asks for the thumbnails again. The list is returned by
    // value, because the row it comes from is gone when the call ends.
    const auto attachments = [&] { return *builder.webRow(chatRows[0], shown).attachments; };

    QCOMPARE(attachments().size(), 4);
    // Only a new thumbnail is news: bytes that are no picture change nothing.
    QVERIFY(spinUntil([&] { return made.size() == 1; }));
    // The pool has to finish first and the events have to run after it, since a result made on a
    // worker thread reaches this thread as an event. In the other order a late signal could be
    // missed.
    QThreadPool::globalInstance()->waitForDone();
    drainEvents();
    const QList<WebTranscriptRow::Attachment> built = attachments();
    // A name cannot reorder itself to fake its extension.
    QCOMPARE(built[0].name, u"invoice<U+202E>fdp.exe"_s);
    QCOMPARE(built[0].isImage, false);
    QCOMPARE(built[0].thumbnail, std::nullopt);
    QCOMPARE(built[1].isImage, true);
    QVERIFY(built[1].thumbnail.value_or(QString()).startsWith(u"data:image/jpeg;base64,"_s));
    QCOMPARE(built[2].thumbnail, std::nullopt);
    // A picture whose bytes are not here is still marked as a picture; it just has no thumbnail.
    QCOMPARE(built[3].isImage, true);
    QCOMPARE(built[3].thumbnail, std::nullopt);

    // Answered from the cache: a picture that did not decode is not tried again.
    QCOMPARE(attachments(), built);
    QThreadPool::globalInstance()->waitForDone();
    drainEvents();
    QCOMPARE(made.size(), 1);
}

void TranscriptRowsTest::thumbnailsOutliveTheBytesTheyWereMadeFrom()
{
    // The test keeps this copy to see who else holds the bytes. Copies of a QByteArray share one
    // buffer, and isDetached() is true only when no other copy shares it.
    const QByteArray png = encodedPicture({600, 300}, Qt::darkRed);
    const QList<ChatRow> chatRows = rows(
        {message(u"u1"_s, u"user"_s, u"Look"_s, {attachment(u"p1"_s, u"photo.png"_s, u"image/png"_s, std::nullopt)})});
    WebTranscriptDocument shown = document(chatRows);
    // The attachment itself has no bytes, so the thumbnail can come only from this preview cache.
    shown.attachmentPreviews.insert(u"p1"_s, png);
    TranscriptRowBuilder builder;
    QSignalSpy made(&builder.thumbnails(), &TranscriptThumbnails::thumbnailReady);
    const auto thumbnail = [&] { return builder.webRow(chatRows[0], shown).attachments->value(0).thumbnail; };
    // Unfinished work may still hold a copy of the bytes, so isDetached() tells something only
    // after the pool and the events have run dry.
    const auto settle = [] {
        QThreadPool::globalInstance()->waitForDone();
        drainEvents();
    };

    QCOMPARE(thumbnail(), std::nullopt);
    QVERIFY(spinUntil([&] { return made.size() == 1; }));
    const std::optional<QString> first = thumbnail();
    QVERIFY(first.value_or(QString()).startsWith(u"data:image/jpeg;base64,"_s));

    // The chat's preview cache lets the bytes go: the thumbnail stays, the bytes are not kept.
    settle();
    shown.attachmentPreviews.clear();
    QCOMPARE(thumbnail(), first);
    QVERIFY(png.isDetached());

    // Fetched again, the same bytes in another buffer: checked off the GUI thread, not made again.
    shown.attachmentPreviews.insert(u"p1"_s, QByteArray(png.constData(), png.size()));
    QCOMPARE(thumbnail(), first);
    settle();
    QCOMPARE(thumbnail(), first);
    QCOMPARE(made.size(), 1);

    // Other bytes under the same id: the older thumbnail serves until the new one is made.
    shown.attachmentPreviews.insert(u"p1"_s, encodedPicture({300, 600}, Qt::darkGreen));
    // This lookup notices the new bytes and starts the work, but still answers with the older
    // thumbnail.
    QCOMPARE(thumbnail(), first);
    QVERIFY(spinUntil([&] { return made.size() == 2; }));
    const std::optional<QString> second = thumbnail();
    QVERIFY(second && second != first);

    // A row that left the chat: its bytes are let go of after the next pass without it.
    const QByteArray own = encodedPicture({40, 40}, Qt::gray);
    {
        // The inner block matters: these rows and the documents made of them share the buffer of
        // own, and must be gone before isDetached() can speak about the builder alone.
        const QList<ChatRow> ownRows
            = rows({message(u"u2"_s, u"user"_s, u"Own"_s, {attachment(u"p2"_s, u"own.png"_s, u"image/png"_s, own)})});
        builder.webRow(ownRows[0], document(ownRows));
        QVERIFY(spinUntil([&] { return made.size() == 3; }));
        settle();
        builder.webRow(ownRows[0], document(ownRows));
    }
    // The picture was looked up just before, so the first pass keeps its bytes. No lookup comes
    // between the two passes, so the second lets them go.
    builder.thumbnails().releaseSourcesNotLookedUp();
    QVERIFY(!own.isDetached());
    builder.thumbnails().releaseSourcesNotLookedUp();
    QVERIFY(own.isDetached());
}

// A thumbnail is made within the memory a picture may take to decode, as the preview sheet and the
// tiles read it: a JPEG of one scan at a fraction of its side, every other picture whole; none
// for a picture too large to decode at any size, which then shows as its name.
void TranscriptRowsTest::thumbnailsOfLargePictures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // An invalid size, as QSize() makes it, stands for "no thumbnail".
    QTest::addColumn<QSize>("thumbnail");

    // The longer side is brought down to 480: 8000 x 6000 is scaled by 0.06, which gives 480 x
    // 360.
    QTest::newRow("48-megapixel photo") << TestFiles::flatJpeg({8000, 6000}, false) << QSize(480, 360);
    QTest::newRow("baseline jpeg of 20000 x 20000") << TestFiles::flatJpeg({20000, 20000}, false) << QSize(480, 480);
    QTest::newRow("progressive jpeg of 20000 x 20000") << TestFiles::flatJpeg({20000, 20000}, true) << QSize();
    QTest::newRow("png of 20000 x 20000") << TestFiles::hugePng({20000, 20000}) << QSize();
    // It has a quarter of the photo's pixels, 12 million against 48 million, but is read whole at
    // 8 bytes a pixel, four channels of 16 bits: 96 million bytes.
    QTest::newRow("16-bit png with alpha of 4000 x 3000")
        << TestFiles::hugePng({4000, 3000}, {.bitsPerChannel = 16, .alpha = true}) << QSize();
    // 16383 is the longest side the WebP format allows.
    QTest::newRow("webp of 16383 x 16383") << TestFiles::flatWebp({16383, 16383}) << QSize();
}

void TranscriptRowsTest::thumbnailsOfLargePictures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, thumbnail);

    // Called directly, without a builder or the thread pool, so the answer is there on return.
    const std::optional<QString> url = TranscriptThumbnails::make(bytes);
    QCOMPARE(url.has_value(), thumbnail.isValid());
    if (!url)
        return;
    const QString prefix = u"data:image/jpeg;base64,"_s;
    QVERIFY(url->startsWith(prefix));
    QBuffer jpeg;
    // The prefix has to go before decoding, as it is not part of the base64 text. QImageReader
    // opens the buffer itself.
    jpeg.setData(QByteArray::fromBase64(url->mid(prefix.size()).toLatin1()));
    QCOMPARE(QImageReader(&jpeg).size(), thumbnail);
}

// Creates a QCoreApplication: there is an event loop for the queued signals, but no GUI, so making
// thumbnails must not need one.
QTEST_GUILESS_MAIN(TranscriptRowsTest)
#include "tst_transcriptrows.moc"
