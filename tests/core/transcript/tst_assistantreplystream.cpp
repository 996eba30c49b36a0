/*
 * Drives a stream that gathers the pieces of one assistant answer into an open message and then
 * hands it out. Pieces go in through appendText() and appendReasoning(), current() shows the open
 * message, and seal() or complete() closes it. The last message handed out stays remembered after
 * that, and the repeat and completion tests depend on this memory, so the order of calls within a
 * test matters.
 */
#include "text/UuidText.h"
#include "transcript/AssistantReplyStream.h"

#include <QTest>

class AssistantReplyStreamTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyPiecesOpenNothing();
    void piecesMakeOneMessage();
    void sealTextReplacesStreamedContent();
    void blankMessagesAreNotHandedOut();
    void interimSeals();
    void completionAfterPreview();
    void completionAfterReuse();
    void completionOnEmptyStream();
    void finalReasoningWins();
};

void AssistantReplyStreamTest::emptyPiecesOpenNothing()
{
    AssistantReplyStream stream;
    stream.appendText({});
    stream.appendReasoning({});
    // Empty pieces must not reserve an id, or sealing would find an open message with nothing in
    // it.
    QVERIFY(!stream.current());
    QVERIFY(!stream.seal(std::nullopt, false));
}

void AssistantReplyStreamTest::piecesMakeOneMessage()
{
    AssistantReplyStream stream;
    stream.appendText(QStringLiteral("Hel"));
    // Copied, because the open message is gone once seal() has run. The first piece fixes the id
    // and later pieces must keep it.
    const QString id = stream.current()->id;
    stream.appendText(QStringLiteral("lo"));
    const auto sealed = stream.seal(std::nullopt, false);
    QVERIFY(sealed);
    QCOMPARE(sealed->id, id);
    // Parsing and printing again gives the same string, so the id is already in the form that
    // uuidText() writes.
    QCOMPARE(uuidText(*parseUuidText(id)), id);
    QCOMPARE(*sealed,
        ChatMessage(id, QStringLiteral("assistant"), QStringLiteral("Hello"), {}, std::nullopt, std::nullopt, false, {},
            std::nullopt, {}));
    QVERIFY(!stream.current());
    QVERIFY(!stream.seal(std::nullopt, false));

    stream.appendText(QStringLiteral("next"));
    QVERIFY(stream.current()->id != id);
}

void AssistantReplyStreamTest::sealTextReplacesStreamedContent()
{
    AssistantReplyStream stream;
    stream.appendReasoning(QStringLiteral("thinking"));
    stream.appendText(QStringLiteral("draft"));
    // The text given here replaces "draft" instead of being appended to it. Reasoning has no such
    // argument, so the streamed one stays.
    const auto sealed = stream.seal(QStringLiteral("final"), false);
    QCOMPARE(sealed->content, QStringLiteral("final"));
    QCOMPARE(sealed->reasoning, QStringLiteral("thinking"));
}

void AssistantReplyStreamTest::blankMessagesAreNotHandedOut()
{
    AssistantReplyStream stream;
    stream.appendText(QStringLiteral(" \n\t"));
    // Content of white space alone counts as blank. The open message is dropped too, so its white
    // space cannot lead the next answer.
    QVERIFY(!stream.seal(std::nullopt, false));
    QVERIFY(!stream.current());

    stream.appendReasoning(QStringLiteral(" "));
    // Reasoning is held to a looser rule than content: a single space is enough to keep the
    // message.
    const auto sealed = stream.seal(std::nullopt, false);
    QVERIFY(sealed);
    QCOMPARE(sealed->reasoning, QStringLiteral(" "));
}

void AssistantReplyStreamTest::interimSeals()
{
    AssistantReplyStream stream;
    stream.appendText(QStringLiteral("Interim"));
    const auto first = stream.seal(std::nullopt, false);

    // The server repeats the message it already streamed: nothing new.
    QVERIFY(!stream.seal(QStringLiteral("Interim"), true));
    // Another text is a new message.
    const auto second = stream.seal(QStringLiteral("Other"), true);
    QVERIFY(second);
    QVERIFY(second->id != first->id);
    QCOMPARE(second->content, QStringLiteral("Other"));

    // With pieces streamed since, the flag makes no difference.
    stream.appendText(QStringLiteral("Oth"));
    const QString streamedID = stream.current()->id;
    // "Other" equals the last sealed content, so without the open piece this call would give
    // nothing, as the repeat of "Interim" did.
    const auto third = stream.seal(QStringLiteral("Other"), true);
    QCOMPARE(third->id, streamedID);
    QCOMPARE(third->content, QStringLiteral("Other"));

    // Nothing sealed yet and no text: both absent, so a repeat.
    AssistantReplyStream fresh;
    QVERIFY(!fresh.seal(std::nullopt, true));
}

void AssistantReplyStreamTest::completionAfterPreview()
{
    AssistantReplyStream stream;
    stream.appendReasoning(QStringLiteral("early"));
    const auto interim = stream.seal(QStringLiteral("The answer"), true);
    stream.appendText(QStringLiteral("streamed after the interim"));

    // The text matches the remembered message, so that one comes back under its old id with "late"
    // in place of "early". The piece streamed since is discarded.
    const auto done = stream.complete(QStringLiteral("The answer"), QStringLiteral("late"), true, false);
    QCOMPARE(done->id, interim->id);
    QCOMPARE(done->content, QStringLiteral("The answer"));
    QCOMPARE(done->reasoning, QStringLiteral("late"));
    QVERIFY(!stream.current());

    // Empty reasoning leaves the remembered one alone. Getting "late" and not "early" shows that
    // completion also updates what is remembered.
    const auto again = stream.complete(QStringLiteral("The answer"), QString(), true, false);
    QCOMPARE(again->reasoning, QStringLiteral("late"));

    stream.appendText(QStringLiteral("partial"));
    const QString streamedID = stream.current()->id;
    // A text that differs from the remembered one finishes the open message instead: "partial"
    // becomes "Different" under the streamed id.
    const auto other = stream.complete(QStringLiteral("Different"), QString(), true, false);
    QCOMPARE(other->id, streamedID);
    QCOMPARE(other->content, QStringLiteral("Different"));
}

void AssistantReplyStreamTest::completionAfterReuse()
{
    AssistantReplyStream stream;
    // With the last flag set, the texts passed in are not used, so an untouched stream has nothing
    // to return.
    QVERIFY(!stream.complete(QStringLiteral("ignored"), QStringLiteral("ignored"), true, true));
    stream.appendText(QStringLiteral("Answer"));
    const auto sealed = stream.seal(std::nullopt, false);
    const auto reused = stream.complete(QStringLiteral("ignored"), QStringLiteral("ignored"), false, true);
    QCOMPARE(*reused, *sealed);

    stream.appendText(QStringLiteral("More"));
    // An open message takes precedence over the remembered "Answer", and its own streamed text is
    // kept.
    const auto streamed = stream.complete(QStringLiteral("ignored"), QString(), false, true);
    QCOMPARE(streamed->content, QStringLiteral("More"));
    QVERIFY(streamed->id != sealed->id);
}

void AssistantReplyStreamTest::completionOnEmptyStream()
{
    AssistantReplyStream stream;
    QVERIFY(!stream.complete(QString(), QString(), false, false));
    // Reasoning alone is enough to make a message, even when no piece was ever streamed.
    const auto reasoningOnly = stream.complete(QString(), QStringLiteral("pondered"), false, false);
    QVERIFY(reasoningOnly);
    QCOMPARE(reasoningOnly->content, QString());
    QCOMPARE(reasoningOnly->reasoning, QStringLiteral("pondered"));
}

void AssistantReplyStreamTest::finalReasoningWins()
{
    AssistantReplyStream stream;
    stream.appendReasoning(QStringLiteral("streamed"));
    stream.appendText(QStringLiteral("streamed text"));
    // The empty text keeps the streamed content, while the non-empty reasoning replaces the
    // streamed one.
    const auto done = stream.complete(QString(), QStringLiteral("final"), false, false);
    QCOMPARE(done->reasoning, QStringLiteral("final"));
    QCOMPARE(done->content, QStringLiteral("streamed text"));
}

// Runs without a GUI application. The include below is needed because a Q_OBJECT class is defined
// in a source file.
QTEST_GUILESS_MAIN(AssistantReplyStreamTest)
#include "tst_assistantreplystream.moc"
