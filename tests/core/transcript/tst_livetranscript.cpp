/*
 * Checks how a transcript joins live messages, grouped in turns, with the history that the server
 * reports. A turn runs from begin through stream and append to finish or reject, and update hands
 * in a whole new server history at different points along that way. The tests then read the result
 * back, mostly through shown, and so compare order, ids, texts and reasoning as displayed. In the
 * hand-written cases server ids start with s, so an expected line tells which side its id came
 * from. The last test compares the index search with a plain walk over random data.
 */
#include "transcript/AssistantReplyStream.h"
#include "transcript/LiveTranscript.h"
#include "transcript/ServerCopy.h"
#include "transcript/ServerCopyIndex.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

ChatMessage message(const QString &id, const QString &role, const QString &content, const QString &reasoning = {},
    QList<MessageAttachment> attachments = {})
{
    return ChatMessage(
        id, role, content, reasoning, std::nullopt, std::nullopt, false, std::move(attachments), std::nullopt, {});
}

ChatMessage user(const QString &id, const QString &content, QList<MessageAttachment> attachments = {})
{
    return message(id, QStringLiteral("user"), content, {}, std::move(attachments));
}

ChatMessage assistant(const QString &id, const QString &content, const QString &reasoning = {})
{
    return message(id, QStringLiteral("assistant"), content, reasoning);
}

// Only the path is set, so whether an attachment counts as an image can depend on nothing but that
// path in these tests.
MessageAttachment attachment(const QString &path)
{
    return MessageAttachment(path, std::nullopt, std::nullopt, std::nullopt);
}

// "id: content" per shown message, with its reasoning after a slash when it has one; a message
// shown twice is marked.
QStringList shown(const LiveTranscript &transcript)
{
    QStringList lines;
    QSet<QString> ids;
    for (const ChatMessage &shownMessage : transcript.messages()) {
        // The marker becomes a line of its own, so a repeated id makes the comparison with an
        // expected list fail even when both texts are right.
        if (ids.contains(shownMessage.id))
            lines.append(QStringLiteral("(shown twice)"));
        ids.insert(shownMessage.id);
        QString line = shownMessage.id + QStringLiteral(": ") + shownMessage.content;
        if (!shownMessage.reasoning.isEmpty())
            line += QStringLiteral(" / ") + shownMessage.reasoning;
        lines.append(line);
    }
    return lines;
}

const QList<ChatMessage> earlier{
    user(QStringLiteral("s1"), QStringLiteral("Hi")), assistant(QStringLiteral("s2"), QStringLiteral("Hello!"))};

// The list is taken by value, so a chain such as earlier + a + b builds a new history and leaves
// the shared one unchanged for the other tests.
QList<ChatMessage> operator+(QList<ChatMessage> list, const ChatMessage &next)
{
    list.append(next);
    return list;
}

} // namespace

// Qt Test runs the private slots one by one, and a slot ending in _data supplies the rows for the
// slot of the same name. Every test builds its own transcripts, so no state passes between them.
class LiveTranscriptTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void historyAlone();
    void replyFromSendToRetirement();
    void userCopyAtItsServerPosition();
    void imageOnlyPrompt_data();
    void imageOnlyPrompt();
    void streamingPrefixes();
    void settledMessagesNeedEqualTexts();
    void laggingCopyKeepsTurnAlive();
    void streamedSecondMessageAndSettledReplacement();
    void finalReplyConfirmsAndDropsUnsentMessages();
    void unmatchedLiveMessageStaysInPlace();
    void rejectAndUnknownTurns();
    void twoLiveTurns();
    void interimAndFinalShownOnce();
    void reasoningOnlyStream();
    void copiesFoundAsByAWalk();
};

void LiveTranscriptTest::historyAlone()
{
    LiveTranscript transcript;
    QVERIFY(transcript.messages().isEmpty());
    transcript.update(earlier);
    QCOMPARE(transcript.history(), earlier);
    // Without a turn there is nothing to merge, so the display must equal the history message for
    // message, ids included.
    QCOMPARE(transcript.messages(), earlier);
}

// The whole road of one reply: the user's message and the streamed answer are shown under their
// live ids, keep those ids when the server copies arrive, and keep the streamed reasoning the
// server copy lacks after the turn has retired.
void LiveTranscriptTest::replyFromSendToRetirement()
{
    LiveTranscript transcript;
    transcript.update(earlier);
    // The returned id ties all later calls to this turn. The user's message shows at once, after
    // the history, before any server copy exists.
    const QUuid turn = transcript.begin(user(QStringLiteral("L-user"), QStringLiteral("Weather?")));
    QCOMPARE(shown(transcript), (QStringList{"s1: Hi", "s2: Hello!", "L-user: Weather?"}));

    AssistantReplyStream stream;
    stream.appendReasoning(QStringLiteral("Check the forecast."));
    stream.appendText(QStringLiteral("It is sun"));
    // The stream makes up the reply's id, so the test has to read it here to build the expected
    // lines.
    const QString replyID = stream.current()->id;
    transcript.stream(*stream.current(), turn);
    QCOMPARE(shown(transcript),
        (QStringList{"s1: Hi", "s2: Hello!", "L-user: Weather?", replyID + ": It is sun / Check the forecast."}));

    // The server has the user's message and the beginning of the reply.
    transcript.update(earlier + user(QStringLiteral("s3"), QStringLiteral("Weather?"))
        + assistant(QStringLiteral("s4"), QStringLiteral("It is")));
    // Nothing on screen changes. The text of s3 equals the user's message, and "It is" is the
    // beginning of "It is sun", so s4 counts as the reply's copy and the longer live text stays.
    QCOMPARE(shown(transcript),
        (QStringList{"s1: Hi", "s2: Hello!", "L-user: Weather?", replyID + ": It is sun / Check the forecast."}));

    stream.appendText(QStringLiteral("ny."));
    transcript.stream(*stream.current(), turn);
    // The final text is passed with empty reasoning, yet the line checked below still has the
    // streamed reasoning: the completed message must keep it.
    const auto completed = stream.complete(QStringLiteral("It is sunny."), QString(), false, false);
    // The completed message has the id of the streamed one, so appending it replaces that entry
    // instead of adding a second.
    transcript.append(*completed, turn);
    transcript.finish(turn, completed);
    QCOMPARE(shown(transcript).last(), replyID + ": It is sunny. / Check the forecast.");

    const QList<ChatMessage> complete = earlier + user(QStringLiteral("s3"), QStringLiteral("Weather?"))
        + assistant(QStringLiteral("s4"), QStringLiteral("It is sunny."));
    // The turn is finished and both copies now carry the full texts, so this update can retire it.
    // The display must not show the change.
    transcript.update(complete);
    const QStringList retired{
        "s1: Hi", "s2: Hello!", "L-user: Weather?", replyID + ": It is sunny. / Check the forecast."};
    QCOMPARE(shown(transcript), retired);

    // Retired: later histories still show the live ids and the live reasoning.
    transcript.update(complete + user(QStringLiteral("s5"), QStringLiteral("Thanks")));
    QCOMPARE(shown(transcript), retired + QStringList{"s5: Thanks"});
    // A newer turn does not claim the retired turn's copies.
    transcript.begin(user(QStringLiteral("L-2"), QStringLiteral("It is sunny.")));
    // The new prompt has the same text as the retired reply. Entry 3 must keep its live id and
    // reasoning all the same.
    QCOMPARE(shown(transcript).at(3), retired.at(3));
}

void LiveTranscriptTest::userCopyAtItsServerPosition()
{
    LiveTranscript transcript;
    transcript.update(earlier);
    transcript.begin(user(QStringLiteral("L"), QStringLiteral("Question"), {attachment(QStringLiteral("/a.png"))}));
    // Another device's message arrives first; the copy of ours follows it.
    transcript.update(earlier + user(QStringLiteral("s3"), QStringLiteral("Elsewhere"))
        + user(QStringLiteral("s4"), QStringLiteral("Question\n"), {attachment(QStringLiteral("/x.jpg"))}));
    // The match survives a trailing line break and another image path, as both sides have one
    // image. The entry takes the server's text and place but keeps the live id.
    QCOMPARE(shown(transcript), (QStringList{"s1: Hi", "s2: Hello!", "s3: Elsewhere", "L: Question\n"}));
    // A copy with another count of images is not ours.
    LiveTranscript other;
    other.update(earlier);
    other.begin(user(QStringLiteral("L"), QStringLiteral("Question"), {attachment(QStringLiteral("/a.png"))}));
    other.update(
        earlier + user(QStringLiteral("s3"), QStringLiteral("Question"), {attachment(QStringLiteral("/a.txt"))}));
    // A .txt file is no image, so the server message has none against one in the prompt. The two
    // stay separate, with the unmatched prompt after the history.
    QCOMPARE(shown(other), (QStringList{"s1: Hi", "s2: Hello!", "s3: Question", "L: Question"}));
}

void LiveTranscriptTest::imageOnlyPrompt_data()
{
    // Each row gives the server's attachment paths and whether they should make its message a copy
    // of a prompt with two images.
    QTest::addColumn<QStringList>("serverAttachments");
    QTest::addColumn<bool>("matched");
    QTest::newRow("same images") << QStringList{"/s/1.png", "/s/2.jpg"} << true;
    QTest::newRow("one is no image") << QStringList{"/s/1.png", "/s/2.pdf"} << false;
    QTest::newRow("fewer images") << QStringList{"/s/1.png"} << false;
}

// The live prompt has images but no text, while the server's message has a sentence in its place.
// The texts differ, so the number of images must decide: two against two match, two against one do
// not.
void LiveTranscriptTest::imageOnlyPrompt()
{
    QFETCH(QStringList, serverAttachments);
    QFETCH(bool, matched);
    QList<MessageAttachment> onServer;
    for (const QString &path : serverAttachments)
        onServer.append(attachment(path));
    LiveTranscript transcript;
    transcript.begin(user(
        QStringLiteral("L"), QString(), {attachment(QStringLiteral("/a.png")), attachment(QStringLiteral("/b.gif"))}));
    transcript.update({user(QStringLiteral("s1"), QStringLiteral("Please look at the attached image."), onServer)});
    // An unmatched prompt is expected as "L: " with the trailing space, because shown adds the
    // separator even before empty content.
    const QStringList expected = matched ? QStringList{"L: Please look at the attached image."}
                                         : QStringList{"s1: Please look at the attached image.", "L: "};
    QCOMPARE(shown(transcript), expected);
}

void LiveTranscriptTest::streamingPrefixes()
{
    LiveTranscript transcript;
    const QUuid turn = transcript.begin(user(QStringLiteral("L"), QStringLiteral("q")));
    // The reply is streamed and not appended, so it is still open and a copy may hold less or more
    // text than it does.
    transcript.stream(assistant(QStringLiteral("R"), QStringLiteral("Hello wor")), turn);
    // The server copy lags: shown with the live text.
    transcript.update(
        {user(QStringLiteral("s1"), QStringLiteral("q")), assistant(QStringLiteral("s2"), QStringLiteral("Hello"))});
    QCOMPARE(shown(transcript), (QStringList{"L: q", "R: Hello wor"}));
    // The server copy runs ahead: shown with the server text.
    transcript.update({user(QStringLiteral("s1"), QStringLiteral("q")),
        assistant(QStringLiteral("s2"), QStringLiteral("Hello world and more"))});
    // Now "Hello wor" is the beginning of the server's text, so the pair matches in the other
    // direction and the longer text is shown again.
    QCOMPARE(shown(transcript), (QStringList{"L: q", "R: Hello world and more"}));
}

// Shows that the order of calls matters: the same server history is matched or not, depending on
// whether the reply was still streaming when the history came.
void LiveTranscriptTest::settledMessagesNeedEqualTexts()
{
    const QList<ChatMessage> server{
        user(QStringLiteral("s1"), QStringLiteral("q")), assistant(QStringLiteral("s2"), QStringLiteral("Hello"))};
    // Settled before any match: a prefix is not enough.
    LiveTranscript settled;
    const QUuid turn = settled.begin(user(QStringLiteral("L"), QStringLiteral("q")));
    settled.append(assistant(QStringLiteral("R"), QStringLiteral("Hello wor")), turn);
    settled.update(server);
    // "Hello" and "Hello wor" are not equal, so both are shown. The live reply stands directly
    // after its prompt, ahead of the server message it was not matched with.
    QCOMPARE(shown(settled), (QStringList{"L: q", "R: Hello wor", "s2: Hello"}));

    // Matched while streaming: the pair stays matched once settled.
    LiveTranscript matched;
    const QUuid other = matched.begin(user(QStringLiteral("L"), QStringLiteral("q")));
    matched.stream(assistant(QStringLiteral("R"), QStringLiteral("Hello wor")), other);
    matched.update(server);
    // Appending under the same id settles the streamed message. Its text still differs from
    // "Hello", so without the remembered match s2 would show up as a second reply.
    matched.append(assistant(QStringLiteral("R"), QStringLiteral("Hello world")), other);
    QCOMPARE(shown(matched), (QStringList{"L: q", "R: Hello world"}));
}

void LiveTranscriptTest::laggingCopyKeepsTurnAlive()
{
    LiveTranscript transcript;
    const QUuid turn = transcript.begin(user(QStringLiteral("L"), QStringLiteral("q")));
    transcript.stream(assistant(QStringLiteral("R"), QStringLiteral("Long answer"), QStringLiteral("why")), turn);
    transcript.update(
        {user(QStringLiteral("s1"), QStringLiteral("q")), assistant(QStringLiteral("s2"), QStringLiteral("Long"))});
    // The turn ends without a final reply. Its copy has only "Long" of "Long answer", so retiring
    // it now would lose the rest of the text.
    transcript.finish(turn, std::nullopt);
    QCOMPARE(shown(transcript), (QStringList{"L: q", "R: Long answer / why"}));
    // Handing in the same history again brings no new text, so the turn has to stay live and the
    // display has to stay the same.
    transcript.update(transcript.history());
    QCOMPARE(shown(transcript), (QStringList{"L: q", "R: Long answer / why"}));
    // Still live: a later history with the full text retires it, and the display stays.
    transcript.update({user(QStringLiteral("s1"), QStringLiteral("q")),
        assistant(QStringLiteral("s2"), QStringLiteral("Long answer"))});
    QCOMPARE(shown(transcript), (QStringList{"L: q", "R: Long answer / why"}));
    transcript.update({user(QStringLiteral("s1"), QStringLiteral("q")),
        assistant(QStringLiteral("s2"), QStringLiteral("Long answer")),
        assistant(QStringLiteral("s3"), QStringLiteral("Long answer"))});
    // The reply owns one server copy, s2. A further message with equal text is a message of its
    // own and must not be swallowed, even though the turn has retired.
    QCOMPARE(shown(transcript), (QStringList{"L: q", "R: Long answer / why", "s3: Long answer"}));
}

void LiveTranscriptTest::streamedSecondMessageAndSettledReplacement()
{
    LiveTranscript transcript;
    const QUuid turn = transcript.begin(user(QStringLiteral("L"), QStringLiteral("q")));
    transcript.stream(assistant(QStringLiteral("A"), QStringLiteral("first")), turn);
    // Streaming under a new id adds an entry after the first one and does not overwrite it.
    transcript.stream(assistant(QStringLiteral("B"), QStringLiteral("second")), turn);
    QCOMPARE(shown(transcript), (QStringList{"L: q", "A: first", "B: second"}));
    transcript.append(assistant(QStringLiteral("C"), QStringLiteral("settled")), turn);
    // The settled message has yet another id but takes the place of B, the one still being
    // streamed. A, which B had followed, is kept.
    QCOMPARE(shown(transcript), (QStringList{"L: q", "A: first", "C: settled"}));
}

void LiveTranscriptTest::finalReplyConfirmsAndDropsUnsentMessages()
{
    LiveTranscript transcript;
    const QUuid turn = transcript.begin(user(QStringLiteral("L"), QStringLiteral("q")));
    transcript.append(assistant(QStringLiteral("I"), QStringLiteral("interim never stored")), turn);
    const ChatMessage reply = assistant(QStringLiteral("R"), QStringLiteral("final"));
    transcript.append(reply, turn);
    // Passing the reply to finish names the message whose server copy confirms the turn. Until
    // that copy arrives, the interim message remains visible.
    transcript.finish(turn, reply);
    QCOMPARE(shown(transcript), (QStringList{"L: q", "I: interim never stored", "R: final"}));
    transcript.update(
        {user(QStringLiteral("s1"), QStringLiteral("q")), assistant(QStringLiteral("s2"), QStringLiteral("final"))});
    // The copy of the final reply is there and none of the interim message, so the interim one is
    // dropped. Compare unmatchedLiveMessageStaysInPlace, where finish gets no reply and unmatched
    // messages stay.
    QCOMPARE(shown(transcript), (QStringList{"L: q", "R: final"}));
    // Retired: a later refresh does not bring the interim message back.
    transcript.update(
        {user(QStringLiteral("s1"), QStringLiteral("q")), assistant(QStringLiteral("s2"), QStringLiteral("final"))});
    QCOMPARE(shown(transcript), (QStringList{"L: q", "R: final"}));
}

void LiveTranscriptTest::unmatchedLiveMessageStaysInPlace()
{
    LiveTranscript transcript;
    const QUuid turn = transcript.begin(user(QStringLiteral("L"), QStringLiteral("q")));
    transcript.append(assistant(QStringLiteral("A"), QStringLiteral("lost")), turn);
    transcript.append(assistant(QStringLiteral("B"), QStringLiteral("kept")), turn);
    transcript.append(assistant(QStringLiteral("C"), QStringLiteral("also lost")), turn);
    // With no final reply there is nothing whose copy could confirm the turn, so messages without
    // a copy may not be dropped.
    transcript.finish(turn, std::nullopt);
    const QList<ChatMessage> server{user(QStringLiteral("s1"), QStringLiteral("q")),
        assistant(QStringLiteral("s2"), QStringLiteral("kept")), user(QStringLiteral("s3"), QStringLiteral("later"))};
    transcript.update(server);
    // Before the copy of the message after it, or after the last matched copy.
    QCOMPARE(shown(transcript), (QStringList{"L: q", "A: lost", "B: kept", "C: also lost", "s3: later"}));
    // The second update must neither move nor repeat the unmatched messages, which are merged in
    // anew.
    transcript.update(server);
    QCOMPARE(shown(transcript), (QStringList{"L: q", "A: lost", "B: kept", "C: also lost", "s3: later"}));

    // Every live message matched and none lagging: retired.
    LiveTranscript complete;
    const QUuid done = complete.begin(user(QStringLiteral("L"), QStringLiteral("q")));
    complete.append(assistant(QStringLiteral("B"), QStringLiteral("kept")), done);
    complete.finish(done, std::nullopt);
    complete.update(server);
    // The history gets shorter here by s3. The retired turn's messages must still appear under
    // their live ids.
    complete.update(server.mid(0, 2));
    QCOMPARE(shown(complete), (QStringList{"L: q", "B: kept"}));
}

void LiveTranscriptTest::rejectAndUnknownTurns()
{
    LiveTranscript transcript;
    transcript.update(earlier);
    const QUuid turn = transcript.begin(user(QStringLiteral("L"), QStringLiteral("q")));
    // Kept for comparison: the four calls with an id that no begin returned must leave the display
    // as it is.
    const ChunkedList<ChatMessage> before = transcript.messages();
    const QUuid unknown = QUuid::createUuid();
    transcript.stream(assistant(QStringLiteral("R"), QStringLiteral("x")), unknown);
    transcript.append(assistant(QStringLiteral("R"), QStringLiteral("x")), unknown);
    transcript.finish(unknown, std::nullopt);
    transcript.reject(unknown);
    QCOMPARE(transcript.messages(), before);
    // Rejecting takes the user's message off the screen again, leaving just the server history.
    transcript.reject(turn);
    QCOMPARE(transcript.messages(), earlier);
    // The rejected turn's id is now as unknown as the made-up one, so a late reply must not bring
    // the turn back.
    transcript.append(assistant(QStringLiteral("R"), QStringLiteral("x")), turn);
    QCOMPARE(transcript.messages(), earlier);
}

// Both prompts have the same text, so matching by text alone could give one server copy to both
// turns or to the wrong one.
void LiveTranscriptTest::twoLiveTurns()
{
    LiveTranscript transcript;
    const QUuid first = transcript.begin(user(QStringLiteral("L1"), QStringLiteral("same")));
    const QUuid second = transcript.begin(user(QStringLiteral("L2"), QStringLiteral("same")));
    transcript.append(assistant(QStringLiteral("R1"), QStringLiteral("one")), first);
    transcript.append(assistant(QStringLiteral("R2"), QStringLiteral("two")), second);
    transcript.update(
        {user(QStringLiteral("s1"), QStringLiteral("same")), assistant(QStringLiteral("s2"), QStringLiteral("one"))});
    // The single copy s1 goes to the earlier turn, along with s2 for its reply. The second turn
    // follows with its messages still unmatched.
    QCOMPARE(shown(transcript), (QStringList{"L1: same", "R1: one", "L2: same", "R2: two"}));
    transcript.update({user(QStringLiteral("s1"), QStringLiteral("same")),
        assistant(QStringLiteral("s2"), QStringLiteral("one")), user(QStringLiteral("s3"), QStringLiteral("same")),
        assistant(QStringLiteral("s4"), QStringLiteral("two"))});
    // With s3 and s4 the second turn finds copies of its own, so four server messages and four
    // live ones still give four lines.
    QCOMPARE(shown(transcript), (QStringList{"L1: same", "R1: one", "L2: same", "R2: two"}));
}

// An interim message and the completion that previews it are one message on screen.
void LiveTranscriptTest::interimAndFinalShownOnce()
{
    LiveTranscript transcript;
    AssistantReplyStream stream;
    const QUuid turn = transcript.begin(user(QStringLiteral("L"), QStringLiteral("q")));
    stream.appendText(QStringLiteral("Answer"));
    transcript.stream(*stream.current(), turn);
    const auto interim = stream.seal(QStringLiteral("Answer."), true);
    transcript.append(*interim, turn);
    // The same text is already sealed, so a second call returns nothing and no duplicate can reach
    // the transcript.
    QVERIFY(!stream.seal(QStringLiteral("Answer."), true));
    const auto completed = stream.complete(QStringLiteral("Answer."), QStringLiteral("because"), true, false);
    // The shared id is what makes the next append replace the interim message; a new id would show
    // the answer twice.
    QCOMPARE(completed->id, interim->id);
    transcript.append(*completed, turn);
    transcript.finish(turn, completed);
    QCOMPARE(shown(transcript), (QStringList{"L: q", interim->id + ": Answer. / because"}));
}

void LiveTranscriptTest::reasoningOnlyStream()
{
    LiveTranscript transcript;
    const QUuid turn = transcript.begin(user(QStringLiteral("L"), QStringLiteral("q")));
    transcript.stream(assistant(QStringLiteral("R"), QString(), QStringLiteral("thinking about it")), turn);
    transcript.update({user(QStringLiteral("s1"), QStringLiteral("q")),
        assistant(QStringLiteral("s2"), QString(), QStringLiteral("thinking"))});
    // With both contents empty, the reasoning decides: "thinking" is the beginning of the live
    // reasoning, so the pair matches and the longer one is shown. The two spaces after "R:" come
    // from the empty content.
    QCOMPARE(shown(transcript), (QStringList{"L: q", "R:  / thinking about it"}));
}

void LiveTranscriptTest::copiesFoundAsByAWalk()
{
    // Messages from small sets of roles, texts, reasonings and attachments, so that copies, near
    // copies and earlier matches are common.
    QRandomGenerator random(29);
    const auto pick = [&](const QStringList &choices) { return choices[random.bounded(int(choices.size()))]; };
    // The texts differ by outer white space or are beginnings of one another, which are the cases
    // where equal, streaming and unequal texts part.
    const QStringList texts{u""_s, u" a "_s, u"a"_s, u"ab"_s, u"b\n"_s, imageOnlyPromptText()};
    const QStringList reasonings{u""_s, u"r"_s, u"rs"_s, u" r"_s};
    const auto generated = [&](const QString &id) {
        QList<MessageAttachment> attachments;
        for (int i = int(random.bounded(3)); i > 0; --i)
            attachments.append(attachment(random.bounded(2) ? u"/p.png"_s : u"/d.pdf"_s));
        return message(id, pick({u"user"_s, u"assistant"_s}), pick(texts), pick(reasonings), attachments);
    };
    for (int round = 0; round < 300; ++round) {
        QList<ChatMessage> history;
        QList<qsizetype> positions;
        QHash<QString, QString> displayIDs;
        for (int i = int(random.bounded(16)); i > 0; --i) {
            // With twelve ids for up to fifteen messages, an id can occur more than once in a
            // history.
            history.append(generated(u"s"_s + QString::number(random.bounded(12))));
            // About a quarter of the messages are left out, so an index into positions differs
            // from one into history. The positions are in rising order.
            if (random.bounded(4))
                positions.append(history.size() - 1);
            // Records an earlier match from server id to live id. Live ids come from the same four
            // values as the probes below, so hits are frequent.
            if (random.bounded(5) == 0)
                displayIDs.insert(history.constLast().id, u"l"_s + QString::number(random.bounded(4)));
        }
        const ServerCopyIndex copies(history, positions, displayIDs);
        for (int probe = 0; probe < 20; ++probe) {
            const ChatMessage live = generated(u"l"_s + QString::number(random.bounded(4)));
            const bool streaming = random.bounded(3) == 0;
            // The upper end is included, so a search may start behind the last position. With no
            // positions the start is 0.
            const qsizetype from = random.bounded(int(positions.size()) + 1);
            // The reference result is the first index in positions, at or after from, whose
            // message is a copy or was matched to this live id before. If there is none, the walk
            // ends at positions.size(), and find must return that too.
            qsizetype expected = from;
            while (expected < positions.size()) {
                const ChatMessage &server = history[positions[expected]];
                if (isServerCopy(server, live, streaming) || displayIDs.value(server.id) == live.id)
                    break;
                ++expected;
            }
            QCOMPARE(copies.find(live, streaming, from), expected);
        }
    }
}

QTEST_GUILESS_MAIN(LiveTranscriptTest)
#include "tst_livetranscript.moc"
