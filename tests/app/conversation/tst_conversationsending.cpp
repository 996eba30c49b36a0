/*
 * Sends prompts from a Conversation to a simulated gateway that plays scripted events, then checks
 * messages, composer, error and counters once the turn is over. A test usually scripts the agent
 * first, calls observe() so that the session's activity is known, submits, and then turns the
 * event loop until isSending() is false. The order matters, because submit() does nothing while
 * the activity is unknown. Timers move by fixture.advance(), so a step delayed by an hour holds a
 * run open at no cost. The helpers turn messages, rows and errors into string lists, so that one
 * comparison covers both content and order.
 */
#include "ConversationFixture.h"
#include "RunTask.h"
#include "gateway/SimGatewayConnection.h"
#include "model/VoderiError.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Kind = VoderiError::Kind;

namespace {

// The completing event carries the whole text again. "Hello " and "there" followed by "Hello
// there" must end as one assistant message "Hello there", not as the text twice.
const QByteArray replies = R"({"steps":[
    {"event":{"type":"message.delta","payload":{"text":"Hello "}}},
    {"event":{"type":"message.delta","payload":{"text":"there"}}},
    {"event":{"type":"message.complete","payload":{"text":"Hello there"}}}]})";

// Streams three pieces, marks the point where they have all been handled with a status line, and
// then holds the run open.
const QByteArray streamsAndHolds = R"({"steps":[
    {"event":{"type":"message.delta","payload":{"text":"One "}}},
    {"event":{"type":"message.delta","payload":{"text":"two "}}},
    {"event":{"type":"message.delta","payload":{"text":"three"}}},
    {"event":{"type":"status.update","payload":{"text":"Thinking"}}},
    {"delay":3600000,"event":{"type":"message.complete","payload":{"text":"One two three"}}}]})";

// Takes the expected text from the error type itself, so the tests depend on the kind of error and
// not on its wording.
QString messageText(Kind kind)
{
    return VoderiError(kind).message();
}

// Gives one "role: content" string per message, for example "user: Hi agent", so a wrong role,
// text or order fails the same comparison.
QStringList contents(const ChunkedList<ChatMessage> &messages)
{
    QStringList texts;
    for (const ChatMessage &message : messages)
        texts.append(message.role + u": "_s + message.content);
    return texts;
}

// The bytes are the name in UTF-8, so attachments with different names also differ in content.
// Each call makes a new id: keep the returned value if it is to be compared later.
ChatAttachment attachmentNamed(const QString &name)
{
    return ChatAttachment(QUuid::createUuid(), name, u"text/plain"_s, name.toUtf8());
}

// The user's messages among the rows, each as its text and its attachments' names, in their order
// or sorted.
QStringList userRows(const Conversation &conversation, bool sortNames = false)
{
    QStringList shown;
    for (const ChatRow &row : conversation.rows()) {
        // The pointer is null for a row that holds something other than a message, so it is tested
        // before the role is read.
        const ChatMessage *message = row.content.message();
        if (!message || message->role != u"user")
            continue;
        QStringList names;
        for (const MessageAttachment &attachment : message->attachments)
            names.append(attachment.name);
        // Sorting is for comparisons after a reload, when the attachments stand in the server's
        // order and not in the order they were added.
        if (sortNames)
            names.sort();
        // A message "Hi" with two files becomes "Hi [a.txt, b.txt]", and one without files becomes
        // "Hi []", so missing attachments show in the comparison.
        shown.append(message->content + u" ["_s + names.join(u", "_s) + u']');
    }
    return shown;
}

// Every value the conversation's error took, "none" for a cleared one.
class ErrorLog
{
public:
    explicit ErrorLog(const Conversation &conversation)
    {
        // m_context is the receiver, so the connection ends with the log and the lambda cannot use
        // a destroyed `this`. Changes made before the log is created are not recorded.
        QObject::connect(&conversation, &Conversation::errorChanged, &m_context,
            [this, &conversation] { m_texts.append(conversation.error().value_or(u"none"_s)); });
    }

    const QStringList &texts() const { return m_texts; }

private:
    QObject m_context;
    QStringList m_texts;
};

} // namespace

// Sending a message and the life of its turn against the simulator's scripted agent, on a test
// clock: what shows at once, the coalesced republishing of streamed text, and how refused,
// uncertain and broken sends end.
class ConversationSendingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void userMessageShowsAtOnceAndTheReplyStreams();
    // Qt Test calls the slot with the _data suffix first and then runs the test of the same name
    // once for each row it added.
    void nothingToSendOrNotYet_data();
    void nothingToSendOrNotYet();
    void attachmentsWithoutText();
    void oneSendWithPicturesAndFilesIsOneRow_data();
    void oneSendWithPicturesAndFilesIsOneRow();
    void republishingIsCoalesced();
    void sealingRepublishesAtOnce();
    void refusedSendRestoresTheComposer_data();
    void refusedSendRestoresTheComposer();
    void uncertainSendKeepsTheMessage();
    void failureAfterTheRunKeepsWhatStreamed();
    void laterReadClearsARecoverableError();
    void onlyTheFirstHistoryLoadHoldsSending();
    void previewAnswersWithoutAnyRequest();
    void releasedWhileStreaming();
};

void ConversationSendingTest::userMessageShowsAtOnceAndTheReplyStreams()
{
    ConversationFixture fixture;
    fixture.playForEveryPrompt(replies);
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());
    conversation.setDraft(u"  Hi agent \n"_s);

    // No event loop turns between this call and the next wait, so the checks that follow see what
    // submit() does synchronously: the trimmed text is shown as a message and the composer is
    // emptied before any answer can arrive.
    conversation.submit();
    QCOMPARE(contents(conversation.messages()), QStringList{u"user: Hi agent"_s});
    QCOMPARE(conversation.draft(), QString());
    QCOMPARE(conversation.sentMessageCount(), 1);
    QVERIFY(conversation.isSending());
    QVERIFY(conversation.isBusy());
    QCOMPARE(conversation.status(), u"Working…"_s);

    QVERIFY(spinUntil([&] { return !conversation.isSending(); }));
    QCOMPARE(contents(conversation.messages()), (QStringList{u"user: Hi agent"_s, u"assistant: Hello there"_s}));
    QCOMPARE(conversation.completedReplyCount(), 1);
    // That a prompt was submitted outlasts the turn, while the run id and the task are gone once
    // it ends.
    QVERIFY(conversation.hasSubmittedPrompt());
    QVERIFY(!conversation.runID());
    QVERIFY(!conversation.hasTask());
    QVERIFY(!conversation.error());
    // The end of the turn read the server's copy, which now stands under the live ids.
    QCOMPARE(fixture.historyReads(), 2);
    // Still two messages: the server's copies replaced the live ones and were not added after
    // them.
    QCOMPARE(conversation.messages().size(), qsizetype(2));
}

void ConversationSendingTest::nothingToSendOrNotYet_data()
{
    QTest::addColumn<bool>("observe");
    QTest::addColumn<QString>("draft");

    // Trimming leaves nothing of this draft and there is no attachment, so there is nothing to
    // send.
    QTest::newRow("only white space") << true << u" \n\t "_s;
    QTest::newRow("activity not known yet") << false << u"Hello"_s;
}

void ConversationSendingTest::nothingToSendOrNotYet()
{
    QFETCH(bool, observe);
    QFETCH(QString, draft);

    ConversationFixture fixture;
    fixture.playForEveryPrompt(replies);
    Conversation &conversation = *fixture.conversation;
    if (observe)
        QVERIFY(fixture.observe());
    conversation.setDraft(draft);
    // Taken after setDraft(), which raises the revision itself. An equal value later shows that
    // submit() did not write to the composer at all, not even with the same text.
    const qint64 revision = conversation.composerRevision();

    conversation.submit();
    QCOMPARE(conversation.draft(), draft);
    QCOMPARE(conversation.composerRevision(), revision);
    QCOMPARE(conversation.sentMessageCount(), 0);
    QVERIFY(conversation.messages().isEmpty());
    QVERIFY(!conversation.isSending());
}

// An attachment is enough to send a message although the text is empty, unlike a draft of white
// space with nothing attached.
void ConversationSendingTest::attachmentsWithoutText()
{
    ConversationFixture fixture;
    fixture.playForEveryPrompt(replies);
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());
    const ChatAttachment notes = attachmentNamed(u"notes.txt"_s);
    conversation.addAttachment(notes);

    conversation.submit();
    QVERIFY(conversation.attachments().isEmpty());
    const ChatMessage user = conversation.messages().value(0);
    QCOMPARE(user.content, QString());
    // The message holds MessageAttachment values, so the composer's attachment is converted in the
    // same way before comparing.
    QCOMPARE(user.attachments, QList<MessageAttachment>{MessageAttachment(notes)});
    QVERIFY(spinUntil([&] { return !conversation.isSending(); }));
    QVERIFY(!conversation.error());
}

void ConversationSendingTest::oneSendWithPicturesAndFilesIsOneRow_data()
{
    QTest::addColumn<bool>("explicitPictures");
    QTest::addColumn<QString>("draft");
    QTest::addColumn<QStringList>("files");
    // The text of the server's copy.
    QTest::addColumn<QString>("stored");

    const QStringList pictureAndFiles{u"tour.png"_s, u"notes.txt"_s, u"tour.pdf"_s};
    // A no-break space, an emoji with a skin tone modifier, a CRLF and a combining accent:
    // normalising the text or its line ends would change it, and the stored copy would no longer
    // equal the sent one.
    const QString text = u"Here\u00A0they are 👋🏽\r\nte\u0301"_s;
    QTest::newRow("picture uploaded for the next prompt") << false << QString() << pictureAndFiles << QString();
    QTest::newRow("picture passed with the prompt") << true << QString() << pictureAndFiles << QString();
    // The space and the line feed around the text are trimmed before sending, so the stored copy
    // is expected to be the bare text.
    QTest::newRow("with text") << false << u" "_s + text + u"\n"_s << pictureAndFiles << text;
    // What the client sends in place of the empty text of pictures alone.
    QTest::newRow("pictures alone") << false << QString() << QStringList{u"a.png"_s, u"b.jpg"_s}
                                    << u"Please look at the attached image."_s;
}

// The server keeps one message for the send, its files named in the text and its pictures beside
// it: once it is read back, the send still shows as one row with every attachment.
void ConversationSendingTest::oneSendWithPicturesAndFilesIsOneRow()
{
    QFETCH(bool, explicitPictures);
    QFETCH(QString, draft);
    QFETCH(QStringList, files);
    QFETCH(QString, stored);

    ConversationFixture fixture;
    fixture.playForEveryPrompt(replies);
    // Announced before the conversation starts observing, so the capability is in place when the
    // send chooses between uploading the picture ahead and passing it with the prompt.
    if (explicitPictures)
        fixture.simulator().gateway().setCapabilities(JSONArray{u"durable-admission-v1"_s});
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());
    // The MIME type is derived from the name, so tour.png counts as a picture while notes.txt and
    // tour.pdf count as files.
    for (const QString &name : files)
        conversation.addAttachment(
            ChatAttachment(QUuid::createUuid(), name, MessageAttachment::mime(name), name.toUtf8()));
    conversation.setDraft(draft);

    conversation.submit();
    // Trims as submit() does, to get the text of the live message. The stored text can differ:
    // pictures alone show an empty text here and a sentence after the reload.
    const QString sent = draft.trimmed();
    QCOMPARE(userRows(conversation), QStringList{sent + u" ["_s + files.join(u", "_s) + u']'});
    QVERIFY(spinUntil([&] { return !conversation.isSending(); }));
    QVERIFY(!conversation.error());
    QCOMPARE(conversation.messages().size(), qsizetype(2));
    // The server's copy stands in the live message's place, its attachments in the server's order.
    QStringList sorted = files;
    // The file names tour.png, notes.txt, tour.pdf become notes.txt, tour.pdf, tour.png; the rows
    // are read with sorted names as well, so the server's order does not matter.
    sorted.sort();
    const QStringList one{stored + u" ["_s + sorted.join(u", "_s) + u']'};
    QCOMPARE(userRows(conversation, true), one);
    // Two seconds bring the next poll and with it a third history read. The single row must
    // survive this reload too, not just the one that ended the turn.
    fixture.advance(2s);
    QVERIFY(spinUntil([&] { return fixture.historyReads() >= 3 && !conversation.isLoading(); }));
    QCOMPARE(userRows(conversation, true), one);

    // Opened again later, the chat is read from the server alone.
    Conversation reopened(ConversationFixture::chat, conversation.client(), false, std::nullopt, false);
    reopened.startObservingSession();
    QVERIFY(spinUntil([&] { return reopened.activity().has_value() && !reopened.isLoading(); }));
    QCOMPARE(userRows(reopened, true), one);
    // The reopened conversation shares the client of the fixture's conversation, so its
    // observation is stopped before it goes out of scope.
    reopened.stopObservingSession();
}

void ConversationSendingTest::republishingIsCoalesced()
{
    ConversationFixture fixture;
    fixture.playForEveryPrompt(streamsAndHolds);
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());
    // Created after observe(), so notifications from the first load are not counted.
    QSignalSpy republished(&conversation, &Conversation::messagesChanged);

    QVERIFY(fixture.sendAndWaitForRun(u"Count"_s));
    // This one notification is for the user's message, which does not wait for the interval.
    QCOMPARE(republished.count(), 1);
    QVERIFY(spinUntil([&] { return conversation.status() == u"Thinking"; }));
    // Three pieces arrived; none is shown before the interval has passed.
    QCOMPARE(republished.count(), 1);
    // 32 ms is one short of the interval and the next step makes it 33 ms, so the two advances pin
    // the limit from both sides.
    fixture.advance(32ms);
    QCOMPARE(republished.count(), 1);
    fixture.advance(1ms);
    QVERIFY(spinUntil([&] { return republished.count() == 2; }));
    QCOMPARE(contents(conversation.messages()), (QStringList{u"user: Count"_s, u"assistant: One two three"_s}));
    // Nothing arrived since the last republish, so three further intervals bring no notification.
    fixture.advance(100ms);
    QCOMPARE(republished.count(), 2);
}

void ConversationSendingTest::sealingRepublishesAtOnce()
{
    ConversationFixture fixture;
    // The second delta has null as its text. It adds nothing but ends the current piece, while the
    // delayed last step keeps the run open so that its completion cannot be what shows the text.
    fixture.playForEveryPrompt(R"({"steps":[
        {"event":{"type":"message.delta","payload":{"text":"First part"}}},
        {"event":{"type":"message.delta","payload":{"text":null}}},
        {"delay":3600000,"event":{"type":"message.complete","payload":{"text":"Late"}}}]})");
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());
    QSignalSpy republished(&conversation, &Conversation::messagesChanged);

    QVERIFY(fixture.sendAndWaitForRun(u"Go"_s));
    // The boundary closed the piece: it shows without waiting, and the pending republish is gone.
    QVERIFY(spinUntil([&] { return conversation.messages().size() == 2; }));
    QCOMPARE(contents(conversation.messages()).constLast(), u"assistant: First part"_s);
    // The count is taken once the text shows. Another 33 ms, the full coalescing interval, must
    // not add to it; a timer left running by the first delta would.
    const qsizetype shown = republished.count();
    fixture.advance(33ms);
    QCOMPARE(republished.count(), shown);
}

void ConversationSendingTest::refusedSendRestoresTheComposer_data()
{
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<bool>("sessionBusy");
    QTest::addColumn<bool>("typeMeanwhile");
    QTest::addColumn<QString>("error");

    // The submission itself is answered with an error, so no run starts. The code and message
    // reappear in the expected text as "Voderi (4001): Prompt refused".
    const QByteArray refuses = R"({"submit":{"error":{"code":4001,"message":"Prompt refused"}}})";
    QTest::newRow("server refuses") << refuses << false << false << u"Voderi (4001): Prompt refused"_s;
    QTest::newRow("server refuses, composer changed") << refuses << false << true << u"Voderi (4001): Prompt refused"_s;
    // The script would answer normally, so the refusal in this row comes from the session's status
    // alone.
    QTest::newRow("session turned busy") << replies << true << false << messageText(Kind::sessionBusy);
}

void ConversationSendingTest::refusedSendRestoresTheComposer()
{
    QFETCH(QByteArray, scenario);
    QFETCH(bool, sessionBusy);
    QFETCH(bool, typeMeanwhile);
    QFETCH(QString, error);

    ConversationFixture fixture;
    fixture.playForEveryPrompt(scenario);
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());
    // Changed on the simulator after observe(), so submit() still starts from the idle activity
    // seen earlier and the busy session is found out during the send.
    if (sessionBusy)
        fixture.simulator().agent().setStatus(u"runtime-s1"_s, u"working"_s);
    const ChatAttachment first = attachmentNamed(u"a.txt"_s);
    const ChatAttachment second = attachmentNamed(u"b.txt"_s);
    conversation.setAttachments({first, second});
    conversation.setDraft(u"  Please answer  "_s);

    conversation.submit();
    // Written after submit() emptied the composer and before the refusal is handled. The newer
    // text must win, and then the attachments are not put back either.
    if (typeMeanwhile)
        conversation.setDraft(u"Something new"_s);
    QVERIFY(spinUntil([&] { return !conversation.isSending(); }));
    QCOMPARE(conversation.error(), error);
    QVERIFY(conversation.messages().isEmpty());
    // The counter rises at submit() and is not lowered when the send is refused.
    QCOMPARE(conversation.sentMessageCount(), 1);
    if (typeMeanwhile) {
        QCOMPARE(conversation.draft(), u"Something new"_s);
        QVERIFY(conversation.attachments().isEmpty());
    } else {
        // What comes back is the trimmed text that was sent, not the draft "  Please answer  "
        // with its spaces.
        QCOMPARE(conversation.draft(), u"Please answer"_s);
        QCOMPARE(conversation.attachments(), (QList<ChatAttachment>{first, second}));
    }
    QVERIFY(!conversation.hasSubmittedPrompt());
}

void ConversationSendingTest::uncertainSendKeepsTheMessage()
{
    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    // Must exist before the send starts, because the error is set and cleared again before the
    // test looks at it.
    const ErrorLog errors(conversation);
    QVERIFY(fixture.startUnansweredSend(u"Did it arrive?"_s));
    // The submission is never answered: it times out on the gateway's clock.
    fixture.advance(60s);
    QVERIFY(spinUntil([&] { return !conversation.isSending(); }));
    // An unanswered send counts as submitted, since the server may have taken it. The message
    // therefore stays and the draft stays empty; putting the text back would invite sending it
    // twice.
    QVERIFY(conversation.hasSubmittedPrompt());
    QCOMPARE(contents(conversation.messages()), QStringList{u"user: Did it arrive?"_s});
    QCOMPARE(conversation.draft(), QString());
    // Shown while the conversation is checked, and cleared by the turn's successful reload.
    QCOMPARE(errors.texts(), (QStringList{messageText(Kind::submissionUncertain), u"none"_s}));
}

void ConversationSendingTest::failureAfterTheRunKeepsWhatStreamed()
{
    ConversationFixture fixture;
    // The connection drops after one delta and before any completion, so the streamed text has to
    // be kept without a final version of it.
    fixture.playForEveryPrompt(R"({"steps":[
        {"event":{"type":"message.delta","payload":{"text":"Partial answer"}}},
        {"drop":true}]})");
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());
    conversation.setDraft(u"Explain"_s);
    // The turn's own reload of the history fails, so the connection's error stays.
    fixture.simulator().injectFault(SimFault::withStatus(500), 1, u"api/sessions/s1/messages"_s);

    conversation.submit();
    QVERIFY(spinUntil([&] { return !conversation.isSending(); }));
    QCOMPARE(conversation.error(), messageText(Kind::disconnected));
    QCOMPARE(conversation.draft(), QString());
    QCOMPARE(contents(conversation.messages()), (QStringList{u"user: Explain"_s, u"assistant: Partial answer"_s}));
    // No completing event arrived, so the partial text does not count as a completed reply.
    QCOMPARE(conversation.completedReplyCount(), 0);

    // Another error replaces the connection's: a later read leaves it, and the one after no
    // longer takes an error for the send's.
    conversation.setError(u"Something else"_s);
    // The fault was injected for one request and the turn's reload used it up, so this read
    // succeeds. It would clear the disconnection error, but the error has been replaced since.
    runTask(conversation.refreshHistory());
    QCOMPARE(conversation.error(), u"Something else"_s);
}

void ConversationSendingTest::laterReadClearsARecoverableError()
{
    ConversationFixture fixture;
    // The drop is the first step, so nothing streams and the error is the main trace of the
    // failure.
    fixture.playForEveryPrompt(R"({"steps":[{"drop":true}]})");
    Conversation &conversation = *fixture.conversation;
    QVERIFY(fixture.observe());
    // Without this fault the reload at the end of the turn would succeed and clear the error
    // before it could be checked.
    fixture.simulator().injectFault(SimFault::withStatus(500), 1, u"api/sessions/s1/messages"_s);

    QVERIFY(fixture.sendAndWaitForRun(u"Explain"_s));
    QVERIFY(spinUntil([&] { return !conversation.isSending(); }));
    QCOMPARE(conversation.error(), messageText(Kind::disconnected));
    // The first read that succeeds after the failed send takes the disconnection error away
    // without any action by the user.
    runTask(conversation.refreshHistory());
    QVERIFY(!conversation.error());
}

void ConversationSendingTest::onlyTheFirstHistoryLoadHoldsSending()
{
    ConversationFixture fixture;
    fixture.playForEveryPrompt(replies);
    Conversation &conversation = *fixture.conversation;
    // Delays just one request, so the first history read is still open when the session's activity
    // arrives.
    fixture.simulator().injectFault(SimFault::delay(300), 1, u"api/sessions/s1/messages"_s);
    conversation.startObservingSession();
    QVERIFY(spinUntil([&] { return conversation.hasSessionActivity(); }));

    // The first read of the empty chat is still running: the chat shows it is loading and waits.
    QVERIFY(conversation.isLoading());
    conversation.setDraft(u"Early"_s);
    conversation.submit();
    // The refused submit() leaves the draft in place, and the second submit() below sends that
    // same "Early".
    QCOMPARE(conversation.sentMessageCount(), 0);
    QVERIFY(spinUntil([&] { return !conversation.isLoading(); }));

    // A later poll of the still empty chat does not hold the send.
    fixture.simulator().injectFault(SimFault::delay(300), 1, u"api/sessions/s1/messages"_s);
    const int reads = fixture.historyReads();
    fixture.advance(2s);
    // The request is counted while its answer is still delayed, so the checks that follow run
    // during a poll.
    QVERIFY(spinUntil([&] { return fixture.historyReads() > reads; }));
    QVERIFY(!conversation.isLoading());
    conversation.submit();
    QCOMPARE(conversation.sentMessageCount(), 1);
    QVERIFY(spinUntil([&] { return !conversation.isSending(); }));
    QVERIFY(!conversation.error());
}

void ConversationSendingTest::previewAnswersWithoutAnyRequest()
{
    // The argument turns on preview mode, in which the conversation answers by itself after a
    // delay.
    ConversationFixture fixture(true);
    Conversation &conversation = *fixture.conversation;
    ChatMessage sample;
    sample.id = u"sample"_s;
    sample.role = u"assistant"_s;
    sample.content = u"Welcome"_s;
    conversation.setMessages({sample});
    conversation.setDraft(u"Hi"_s);

    conversation.submit();
    // Waits until the prompt has been taken before moving the clock; time advanced earlier might
    // not count towards the delay of the answer.
    QVERIFY(spinUntil([&] { return conversation.hasSubmittedPrompt(); }));
    QCOMPARE(contents(conversation.messages()), (QStringList{u"assistant: Welcome"_s, u"user: Hi"_s}));
    // 449 ms shows nothing yet and one more brings the answer, which pins the delay at 450 ms.
    fixture.advance(449ms);
    QCOMPARE(conversation.messages().size(), qsizetype(2));
    fixture.advance(1ms);
    QVERIFY(spinUntil([&] { return !conversation.isSending(); }));
    QCOMPARE(contents(conversation.messages()).constLast(), u"assistant: "_s + Conversation::previewAnswer);
    // Pins the length of the built-in answer, so an accidental edit of that text is noticed.
    QCOMPARE(Conversation::previewAnswer.size(), 179);
    QCOMPARE(conversation.completedReplyCount(), 1);
    QVERIFY(fixture.simulator().requests().isEmpty());
    QVERIFY(fixture.simulator().gateway().connections().isEmpty());
}

void ConversationSendingTest::releasedWhileStreaming()
{
    ConversationFixture fixture;
    fixture.playForEveryPrompt(ConversationFixture::holdingScenario);
    QVERIFY(fixture.observe());
    QVERIFY(fixture.sendAndWaitForRun(u"Hold on"_s));
    // Found by the prompt.submit call it received. The pointer is used after the conversation is
    // gone, so it has to belong to the simulator's side.
    SimGatewayConnection *chat = fixture.connectionWith(u"prompt.submit"_s);
    QVERIFY(chat->isOpen());

    // Destroys the conversation while its run is open. The other end learns of the closing through
    // the event loop, hence the wait.
    fixture.conversation.reset();
    QVERIFY(spinUntil([&] { return !chat->isOpen(); }));
    // Lets events still queued for the destroyed conversation run inside this test, where a late
    // use of it would show.
    drainEvents();
}

// Runs without a GUI application. The moc output is included after the class because a Q_OBJECT
// class defined in a source file needs it in the same translation unit.
QTEST_GUILESS_MAIN(ConversationSendingTest)
#include "tst_conversationsending.moc"
