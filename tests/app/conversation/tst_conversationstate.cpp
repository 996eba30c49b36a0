/*
 * Checks how a Conversation derives its flags and texts from the state it holds, mostly by writing
 * that state through setters rather than running turns. Tables list inputs with expected results,
 * and QTEST compares a value with the named column of the current row. Signal spies separate
 * writes that change something from writes that do not, and the composer's revision follows a rule
 * of its own. Attachment downloads use the simulator and count its requests to prove that nothing
 * is fetched twice. The last tests cover the number format, the preview cache and access from QML.
 */
#include "ConversationFixture.h"
#include "RunTask.h"
#include "conversation/AttachmentPreviewCache.h"
#include "conversation/CompactNumber.h"
#include "model/AttachmentError.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using State = SessionActivity::State;

// An empty text stands for an activity that is not known yet, which is different from "idle".
std::optional<SessionActivity> activityIn(const QString &state)
{
    if (state.isEmpty())
        return std::nullopt;
    SessionActivity activity;
    // Dereferenced without a check, so the text must be one that stateFromText() recognises, such
    // as "idle", "working", "waiting" or "starting". Add a new state there before using it in a
    // table.
    activity.state = *SessionActivity::stateFromText(state);
    return activity;
}

// The content is just the letter x repeated, because the limits depend on the size alone. A size
// of 10 gives ten bytes.
ChatAttachment attachmentOf(qsizetype size, const QString &name = u"file.txt"_s)
{
    return ChatAttachment(QUuid::createUuid(), name, u"text/plain"_s, QByteArray(size, 'x'));
}

// Other fields keep their defaults, so messages built here differ in id, role and content.
ChatMessage messageWith(const QString &id, const QString &role, const QString &content)
{
    ChatMessage message;
    message.id = id;
    message.role = role;
    message.content = content;
    return message;
}

// Carries a path but no bytes, so a preview of it has to be downloaded. The id is taken from the
// finished value where a test needs it.
MessageAttachment remoteAttachment(const QString &path)
{
    return MessageAttachment(path, u"image/png"_s, std::nullopt, std::nullopt);
}

} // namespace

// A conversation's own state: its start, the derived flags, the notification rules, the composer
// and its attachment limits, context usage, and attachment downloads against the simulator.
class ConversationStateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newConversation_data();
    void newConversation();
    void derivedFlags_data();
    void derivedFlags();
    void canSwitchBot_data();
    void canSwitchBot();
    void commandDrafts_data();
    void commandDrafts();
    void canRunCommand_data();
    void canRunCommand();
    void derivedFlagsNotifyOnlyTheirChanges();
    void writesNotifyOnlyRealChanges();
    void everyComposerWriteRaisesTheRevision();
    void attachmentLimits_data();
    void attachmentLimits();
    void removingAttachments();
    void compactNumbers_data();
    void compactNumbers();
    void usage_data();
    void usage();
    void attachmentDownloads();
    void attachmentDownloadFailureNeedsForce();
    void previewModeDownloadsNothing();
    void previewCacheKeepsItsBudget();
    void viewsReadAndWriteTheContract_data();
    void viewsReadAndWriteTheContract();
};

void ConversationStateTest::newConversation_data()
{
    QTest::addColumn<bool>("preview");
    // Optional, because a missing name and an empty one differ: a missing one is replaced by
    // "Choose model" or "Preview model", while an empty one is shown as it is.
    QTest::addColumn<std::optional<QString>>("modelName");
    QTest::addColumn<QString>("shownModel");

    QTest::newRow("server, no model") << false << std::optional<QString>() << u"Choose model"_s;
    QTest::newRow("preview, no model") << true << std::optional<QString>() << u"Preview model"_s;
    QTest::newRow("given model") << false << std::optional(u"sim-large"_s) << u"sim-large"_s;
    QTest::newRow("empty model name counts") << true << std::optional(QString()) << QString();
}

void ConversationStateTest::newConversation()
{
    QFETCH(bool, preview);
    QFETCH(std::optional<QString>, modelName);
    QFETCH(QString, shownModel);

    ConversationFixture fixture(preview, false, modelName);
    const Conversation &conversation = *fixture.conversation;
    // The status text is "Working…" from the start although the conversation is not busy, so the
    // text alone does not tell whether anything runs.
    QCOMPARE(conversation.status(), u"Working…"_s);
    QCOMPARE(conversation.draft(), QString());
    QCOMPARE(conversation.composerRevision(), qint64(0));
    QCOMPARE(conversation.modelName(), shownModel);
    QVERIFY(!conversation.isBusy());
    QVERIFY(!conversation.canSteer());
    QVERIFY(!conversation.canRunCommand());
    QVERIFY(!conversation.needsUserInput());
    // In preview mode there is no server to ask, so the activity counts as known at once.
    // Otherwise the conversation is checking until the first activity is set.
    QCOMPARE(conversation.isCheckingActivity(), !preview);
    QCOMPARE(conversation.hasSessionActivity(), preview);
    QVERIFY(!conversation.contextUsageText());
    // Creating a conversation sends nothing; requests begin when it is used.
    QVERIFY(fixture.simulator().requests().isEmpty());
}

// The rows add up to these rules: busy means sending, or an activity other than idle; steering
// needs "working" or "waiting", or a send in preview mode; checking means no activity is known
// outside preview mode.
void ConversationStateTest::derivedFlags_data()
{
    QTest::addColumn<bool>("preview");
    QTest::addColumn<bool>("sending");
    QTest::addColumn<QString>("activity");
    QTest::addColumn<bool>("isBusy");
    QTest::addColumn<bool>("hasSessionActivity");
    QTest::addColumn<bool>("isCheckingActivity");
    QTest::addColumn<bool>("canSteer");

    QTest::newRow("no activity yet") << false << false << QString() << false << false << true << false;
    QTest::newRow("idle") << false << false << u"idle"_s << false << true << false << false;
    QTest::newRow("working elsewhere") << false << false << u"working"_s << true << true << false << true;
    QTest::newRow("waiting") << false << false << u"waiting"_s << true << true << false << true;
    // A starting session already blocks like a running one, but there is no run yet that could
    // take a steering text.
    QTest::newRow("starting: busy, cannot steer") << false << false << u"starting"_s << true << true << false << false;
    // Sending makes the conversation busy before the server reports anything. Steering still waits
    // for the reported activity.
    QTest::newRow("sending, idle so far") << false << true << u"idle"_s << true << true << false << false;
    // Sending does not make the activity known, so the conversation is busy and checking at the
    // same time.
    QTest::newRow("sending, no activity") << false << true << QString() << true << false << true << false;
    QTest::newRow("preview idle") << true << false << QString() << false << true << false << false;
    QTest::newRow("preview sending steers") << true << true << QString() << true << true << false << true;
}

void ConversationStateTest::derivedFlags()
{
    QFETCH(bool, preview);
    QFETCH(bool, sending);
    QFETCH(QString, activity);

    ConversationFixture fixture(preview);
    Conversation &conversation = *fixture.conversation;
    // Both parts of the state are written directly and no turn is started, so combinations that
    // are brief in a real send can be held still.
    conversation.setSending(sending);
    conversation.setActivity(activityIn(activity));
    QTEST(conversation.isBusy(), "isBusy");
    QTEST(conversation.hasSessionActivity(), "hasSessionActivity");
    QTEST(conversation.isCheckingActivity(), "isCheckingActivity");
    QTEST(conversation.canSteer(), "canSteer");
}

void ConversationStateTest::canSwitchBot_data()
{
    QTest::addColumn<bool>("newChat");
    QTest::addColumn<bool>("hasMessage");
    QTest::addColumn<QString>("activity");
    QTest::addColumn<bool>("submitted");
    QTest::addColumn<bool>("expected");

    // Meets the conditions together: created here, no message, idle and no run seen. Each row
    // after it breaks just one of them, so a failing row names the condition that was lost.
    QTest::newRow("fresh new chat") << true << false << u"idle"_s << false << true;
    QTest::newRow("not created here") << false << false << u"idle"_s << false << false;
    QTest::newRow("has a message") << true << true << u"idle"_s << false << false;
    QTest::newRow("busy") << true << false << u"starting"_s << false << false;
    QTest::newRow("a run id was seen") << true << false << u"idle"_s << true << false;
}

void ConversationStateTest::canSwitchBot()
{
    QFETCH(bool, newChat);
    QFETCH(bool, hasMessage);
    QFETCH(QString, activity);
    QFETCH(bool, submitted);

    ConversationFixture fixture(false, newChat);
    Conversation &conversation = *fixture.conversation;
    conversation.setActivity(activityIn(activity));
    if (hasMessage)
        conversation.setMessages({messageWith(u"m1"_s, u"user"_s, u"Hi"_s)});
    // Feeds the event in by hand. A run id once seen rules out switching even though the message
    // list was left empty.
    if (submitted)
        conversation.handle(ServerEvent{u"run.started"_s, uR"({"run_id":"s1"})"_s});
    QTEST(conversation.canSwitchBot(), "expected");
}

void ConversationStateTest::commandDrafts_data()
{
    QTest::addColumn<QString>("draft");
    QTest::addColumn<bool>("isCommandDraft");

    // White space in front is skipped, and a slash that is not followed by a second one makes a
    // command. "//not a command" is therefore plain text.
    QTest::newRow("command") << u"/help"_s << true;
    QTest::newRow("white space before") << u" \n\t/help"_s << true;
    // A slash alone counts as a command draft while it is being typed, but canRunCommand() refuses
    // it because there is no name to parse.
    QTest::newRow("slash alone") << u"/"_s << true;
    QTest::newRow("double slash") << u"//not a command"_s << false;
    QTest::newRow("text") << u"help /me"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void ConversationStateTest::commandDrafts()
{
    QFETCH(QString, draft);

    ConversationFixture fixture;
    fixture.conversation->setDraft(draft);
    QTEST(fixture.conversation->isCommandDraft(), "isCommandDraft");
}

void ConversationStateTest::canRunCommand_data()
{
    QTest::addColumn<bool>("preview");
    QTest::addColumn<QString>("draft");
    QTest::addColumn<bool>("attachment");
    QTest::addColumn<QString>("activity");
    QTest::addColumn<bool>("expected");

    // Here all conditions hold. The rows up to the lone slash show that preview mode, plain text,
    // an attachment, an unknown activity or a missing name is enough to refuse.
    QTest::newRow("idle chat") << false << u"/title Plans"_s << false << u"idle"_s << true;
    QTest::newRow("preview mode") << true << u"/title Plans"_s << false << QString() << false;
    QTest::newRow("not a command") << false << u"hello"_s << false << u"idle"_s << false;
    QTest::newRow("with an attachment") << false << u"/help"_s << true << u"idle"_s << false;
    QTest::newRow("no activity known") << false << u"/help"_s << false << QString() << false;
    QTest::newRow("slash alone does not parse") << false << u"/"_s << false << u"idle"_s << false;
    // Command names are matched without regard to case, and some commands may run while the
    // session is busy.
    QTest::newRow("busy, allowed while busy") << false << u"/STATUS"_s << false << u"working"_s << true;
    // The same /title that runs in the idle chat is refused here, so being busy is judged per
    // command and not for the whole composer.
    QTest::newRow("busy, needs an idle chat") << false << u"/title Plans"_s << false << u"starting"_s << false;
}

void ConversationStateTest::canRunCommand()
{
    QFETCH(bool, preview);
    QFETCH(QString, draft);
    QFETCH(bool, attachment);
    QFETCH(QString, activity);

    ConversationFixture fixture(preview);
    Conversation &conversation = *fixture.conversation;
    // Set before asking, because a conversation outside preview mode starts with no known activity
    // and would refuse any command.
    conversation.setActivity(activityIn(activity));
    conversation.setDraft(draft);
    if (attachment)
        conversation.addAttachment(attachmentOf(10));
    QTEST(conversation.canRunCommand(), "expected");
}

void ConversationStateTest::derivedFlagsNotifyOnlyTheirChanges()
{
    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    // The spies start with not busy, checking and no steering, so the counts below are changes
    // from that state.
    QSignalSpy busy(&conversation, &Conversation::isBusyChanged);
    QSignalSpy checking(&conversation, &Conversation::isCheckingActivityChanged);
    QSignalSpy steer(&conversation, &Conversation::canSteerChanged);

    // From unknown to idle only the checking flag flips, from true to false. Busy was false before
    // and stays false.
    conversation.setActivity(activityIn(u"idle"_s));
    QCOMPARE(busy.count(), 0);
    QCOMPARE(checking.count(), 1);
    // From idle to working both busy and steering become true, one notification each.
    conversation.setActivity(activityIn(u"working"_s));
    QCOMPARE(busy.count(), 1);
    QCOMPARE(steer.count(), 1);
    // Still busy: nothing to announce.
    conversation.setSending(true);
    QCOMPARE(busy.count(), 1);
    // Working to starting keeps busy true but takes steering away again, which is the second
    // steering notification.
    conversation.setActivity(activityIn(u"starting"_s));
    QCOMPARE(busy.count(), 1);
    QCOMPARE(steer.count(), 2);
}

void ConversationStateTest::writesNotifyOnlyRealChanges()
{
    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    QSignalSpy switching(&conversation, &Conversation::isSwitchingBotChanged);
    QSignalSpy messages(&conversation, &Conversation::messagesChanged);
    QSignalSpy turns(&conversation, &Conversation::turnsChanged);
    QSignalSpy rows(&conversation, &Conversation::rowsChanged);
    QSignalSpy confirmation(&conversation, &Conversation::modelConfirmationChanged);
    QSignalSpy error(&conversation, &Conversation::errorChanged);

    // False is the initial value, so writing it changes nothing.
    conversation.setSwitchingBot(false);
    QCOMPARE(switching.count(), 0);
    conversation.setSwitchingBot(true);
    conversation.setSwitchingBot(true);
    QCOMPARE(switching.count(), 1);

    // A user message and the reply to it form one turn but two rows, which is why the two sizes
    // checked below differ.
    const QList<ChatMessage> chat{
        messageWith(u"u1"_s, u"user"_s, u"Hi"_s), messageWith(u"a1"_s, u"assistant"_s, u"Hello"_s)};
    conversation.setMessages(chat);
    QCOMPARE(conversation.turns().size(), qsizetype(1));
    QCOMPARE(conversation.rows().size(), qsizetype(2));
    QCOMPARE(messages.count(), 1);
    QCOMPARE(turns.count(), 1);
    QCOMPARE(rows.count(), 1);
    // An equal list regroups into equal turns and rows: nobody is told.
    conversation.setMessages(chat);
    QCOMPARE(messages.count(), 1);
    QCOMPARE(turns.count(), 1);
    QCOMPARE(rows.count(), 1);

    conversation.setError(u"Broken"_s);
    // An equal error text is not announced again, so a view does not react twice to the same
    // failure.
    conversation.setError(u"Broken"_s);
    QCOMPARE(error.count(), 1);

    // The model confirmation tells of every write, equal or not.
    const ModelConfirmation asked{ModelSelection{u"p"_s, u"m"_s}, u"Costly"_s};
    conversation.setModelConfirmation(asked);
    conversation.setModelConfirmation(asked);
    conversation.setModelConfirmation(std::nullopt);
    // Three writes give three notifications: the first value, the same value again, and the
    // clearing.
    QCOMPARE(confirmation.count(), 3);
}

void ConversationStateTest::everyComposerWriteRaisesTheRevision()
{
    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    QSignalSpy draft(&conversation, &Conversation::draftChanged);
    QSignalSpy attachments(&conversation, &Conversation::attachmentsChanged);

    conversation.setDraft(u"Hello"_s);
    // An equal draft raises the revision to 2 but sends no second draftChanged. The revision tells
    // that the composer was written to, the signal that its content changed.
    conversation.setDraft(u"Hello"_s);
    QCOMPARE(conversation.composerRevision(), qint64(2));
    QCOMPARE(draft.count(), 1);
    // An empty list written over an empty list: the revision goes to 3 and attachmentsChanged
    // stays silent.
    conversation.setAttachments({});
    QCOMPARE(conversation.composerRevision(), qint64(3));
    QCOMPARE(attachments.count(), 0);
    conversation.addAttachment(attachmentOf(5));
    QCOMPARE(conversation.composerRevision(), qint64(4));
    QCOMPARE(attachments.count(), 1);
}

void ConversationStateTest::attachmentLimits_data()
{
    QTest::addColumn<QList<qsizetype>>("present");
    QTest::addColumn<qsizetype>("added");
    QTest::addColumn<bool>("accepted");

    // Parentheses make a list of nine sizes of 100 bytes each; braces would make a list of the two
    // sizes 9 and 100. The rows below use braces because they name the sizes themselves.
    QTest::newRow("tenth") << QList<qsizetype>(9, 100) << qsizetype(100) << true;
    QTest::newRow("eleventh") << QList<qsizetype>(10, 100) << qsizetype(100) << false;
    // Twice 10,485,760 bytes is 20,971,520, exactly 20 MiB, and the limit itself is still
    // accepted.
    QTest::newRow("exactly 20 MiB together") << QList<qsizetype>{10'485'760} << qsizetype(10'485'760) << true;
    QTest::newRow("full, one byte more") << QList<qsizetype>{10'485'760, 10'485'760} << qsizetype(1) << false;
    // 10,485,760 + 10,485,759 + 1 reaches 20,971,520 exactly. The next row adds 2 instead and is
    // one byte over, so it is refused as a whole.
    QTest::newRow("third fills exactly") << QList<qsizetype>{10'485'760, 10'485'759} << qsizetype(1) << true;
    QTest::newRow("third one byte over") << QList<qsizetype>{10'485'760, 10'485'759} << qsizetype(2) << false;
}

void ConversationStateTest::attachmentLimits()
{
    QFETCH(QList<qsizetype>, present);
    QFETCH(qsizetype, added);
    QFETCH(bool, accepted);

    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    QList<ChatAttachment> attachments;
    for (qsizetype size : present)
        attachments.append(attachmentOf(size));
    conversation.setAttachments(attachments);
    // Read after the setup, whose own write raised the revision, so only the effect of
    // addAttachment() is measured.
    const qint64 revision = conversation.composerRevision();

    conversation.addAttachment(attachmentOf(added, u"added.txt"_s));
    QCOMPARE(conversation.attachments().size(), present.size() + (accepted ? 1 : 0));
    // A refused attachment leaves the revision alone, unlike a draft or list written again with an
    // equal value.
    QCOMPARE(conversation.composerRevision(), revision + (accepted ? 1 : 0));
    if (accepted) {
        QVERIFY(!conversation.error());
        QCOMPARE(conversation.attachments().constLast().name, u"added.txt"_s);
    } else {
        // The same message covers both limits, too many files and too many bytes.
        QCOMPARE(conversation.error(), u"Attach up to 10 files, with a combined size of 20 MB."_s);
    }
}

void ConversationStateTest::removingAttachments()
{
    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    const ChatAttachment first = attachmentOf(1, u"a"_s);
    const ChatAttachment second = attachmentOf(2, u"b"_s);
    const ChatAttachment third = attachmentOf(3, u"c"_s);
    conversation.setAttachments({first, second, third});
    QSignalSpy attachments(&conversation, &Conversation::attachmentsChanged);

    // The id picks the attachment. The others keep their order.
    conversation.removeAttachment(second.id);
    QCOMPARE(conversation.attachments(), (QList<ChatAttachment>{first, third}));
    const qint64 revision = conversation.composerRevision();
    // An unknown id removes nothing, yet the call still counts as a write: the revision rises by
    // one and attachmentsChanged is sent a second time.
    conversation.removeAttachment(QUuid::createUuid());
    QCOMPARE(conversation.attachments().size(), qsizetype(2));
    QCOMPARE(conversation.composerRevision(), revision + 1);
    QCOMPARE(attachments.count(), 2);
}

void ConversationStateTest::compactNumbers_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << qint64(0) << u"0"_s;
    QTest::newRow("below a thousand") << qint64(999) << u"999"_s;
    QTest::newRow("a thousand") << qint64(1000) << u"1K"_s;
    // 1234 is 1.234 thousand, and a single digit before the point leaves room for one decimal:
    // 1.2K.
    QTest::newRow("one decimal") << qint64(1234) << u"1.2K"_s;
    // 1.25 lies exactly halfway and goes to the even digit, 1.2. In the next row 1.35 goes to 1.4
    // by the same rule, so halves do not simply round up.
    QTest::newRow("half to even, down") << qint64(1250) << u"1.2K"_s;
    QTest::newRow("half to even, up") << qint64(1350) << u"1.4K"_s;
    // With two digits before the point the decimal is dropped: 12.345 thousand becomes 12K.
    QTest::newRow("tens of thousands") << qint64(12'345) << u"12K"_s;
    // 9.95 rounds to 10, which now has two digits and must not be shown as "10.0K".
    QTest::newRow("rounds into the next digit") << qint64(9'950) << u"10K"_s;
    QTest::newRow("context window") << qint64(200'000) << u"200K"_s;
    // 999.999 thousand rounds to 1000K, so the unit has to be chosen again after rounding to give
    // 1M.
    QTest::newRow("rounds into millions") << qint64(999'999) << u"1M"_s;
    QTest::newRow("millions") << qint64(1'500'000) << u"1.5M"_s;
    QTest::newRow("billions") << qint64(2'000'000'000) << u"2B"_s;
    // T is the largest unit here, so the number in front just grows: 9,223,372,036,854,775,807 is
    // about 9,223,372 T. No grouping marks are put in.
    QTest::newRow("largest count") << std::numeric_limits<qint64>::max() << u"9223372T"_s;
}

void ConversationStateTest::compactNumbers()
{
    QFETCH(qint64, value);
    // The locale is fixed because the decimal mark and the unit letters would otherwise follow the
    // machine's settings.
    QTEST(compactNumber(value, QLocale(QLocale::English)), "text");
}

void ConversationStateTest::usage_data()
{
    // Kept as JSON text so that the rows can hold wrong types and values out of range, as a
    // server's answer might.
    QTest::addColumn<QByteArray>("usage");
    QTest::addColumn<std::optional<qint64>>("used");
    QTest::addColumn<std::optional<qint64>>("maximum");
    QTest::addColumn<std::optional<QString>>("text");

    using Count = std::optional<qint64>;
    using Text = std::optional<QString>;
    QTest::newRow("in use") << R"({"context_used":12345,"context_max":200000})"_ba << Count(12345) << Count(200000)
                            << Text(u"12K/200K"_s);
    // 900 used of 800 is limited to 800, so the share shown cannot exceed the whole.
    QTest::newRow("clamped to the maximum")
        << R"({"context_used":900,"context_max":800})"_ba << Count(800) << Count(800) << Text(u"800/800"_s);
    // context_tokens and context_length are read when the first names are missing. 4096 is 4.096
    // thousand and shows as 4.1K.
    QTest::newRow("fallback names") << R"({"context_tokens":10,"context_length":4096})"_ba << Count(10) << Count(4096)
                                    << Text(u"10/4.1K"_s);
    // The text "5" is not turned into a number. The value counts as missing, and the 7 under the
    // second name is taken.
    QTest::newRow("used is not a number") << R"({"context_used":"5","context_tokens":7,"context_max":100})"_ba
                                          << Count(7) << Count(100) << Text(u"7/100"_s);
    // Zero is a valid amount in use and differs from an absent one, while a maximum of zero
    // further down makes the usage unusable.
    QTest::newRow("zero used") << R"({"context_used":0,"context_max":100})"_ba << Count(0) << Count(100)
                               << Text(u"0/100"_s);
    // Fractions are cut off, not rounded: 99.9 gives 99.
    QTest::newRow("fractions truncated") << R"({"context_used":10.9,"context_max":99.9})"_ba << Count(10) << Count(99)
                                         << Text(u"10/99"_s);
    // If either value is unusable both stay unset, so there is no amount without its maximum. This
    // row loses a valid 1 because the maximum is 0.
    QTest::newRow("zero maximum") << R"({"context_used":1,"context_max":0})"_ba << Count() << Count() << Text();
    QTest::newRow("negative used") << R"({"context_used":-1,"context_max":10})"_ba << Count() << Count() << Text();
    // 1e19 is above the largest qint64, about 9.22e18, so it is rejected before it can be
    // converted.
    QTest::newRow("maximum out of range")
        << R"({"context_used":1,"context_max":1e19})"_ba << Count() << Count() << Text();
    QTest::newRow("no used") << R"({"context_max":10})"_ba << Count() << Count() << Text();
    QTest::newRow("not an object") << "[1,2]"_ba << Count() << Count() << Text();
}

void ConversationStateTest::usage()
{
    QFETCH(QByteArray, usage);

    ConversationFixture fixture;
    fixture.conversation->applyUsage(JSONValue::parse(usage));
    QTEST(fixture.conversation->contextUsed(), "used");
    QTEST(fixture.conversation->contextMaximum(), "maximum");
    QTEST(fixture.conversation->contextUsageText(), "text");
}

void ConversationStateTest::attachmentDownloads()
{
    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    // Puts the file where the simulator will find it, since the attachment brings no bytes of its
    // own.
    fixture.simulator().data().files.insert(u"/shots/a.png"_s, {u"image/png"_s, "png bytes"_ba});
    const MessageAttachment attachment = remoteAttachment(u"/shots/a.png"_s);

    // Starts the download and returns while it is still waiting, so the loading set can be checked
    // before the answer is there.
    StartedTask<void> first(conversation.loadAttachmentPreview(attachment, false));
    QCOMPARE(conversation.loadingAttachments(), QSet<QString>{attachment.id});
    // One download per attachment at a time.
    runTask(conversation.loadAttachmentPreview(attachment, true));
    // Waits for the first download to end. The second call returned without waiting for it and
    // left the result to this one.
    first.result();
    QCOMPARE(conversation.attachmentPreviews().value(attachment.id), "png bytes"_ba);
    QVERIFY(conversation.loadingAttachments().isEmpty());
    QVERIFY(conversation.attachmentErrors().isEmpty());

    // Loaded once: no second download, forced or not.
    runTask(conversation.loadAttachmentPreview(attachment, true));
    // Three calls for this attachment made one request: one was turned away while loading, the
    // other because the bytes were already there.
    QCOMPARE(fixture.simulator().requestCount("GET", "/api/fs/read-data-url"), 1);

    // Bytes the message carries are never downloaded or recorded.
    MessageAttachment inline_ = remoteAttachment(u"/shots/b.png"_s);
    inline_.data = "inline"_ba;
    // Forced as well, so the bytes in the message win even over an explicit wish to load.
    runTask(conversation.loadAttachmentPreview(inline_, true));
    QVERIFY(!conversation.attachmentPreviews().contains(inline_.id));
    QVERIFY(!conversation.attachmentErrors().contains(inline_.id));
    QCOMPARE(fixture.simulator().requestCount("GET", "/api/fs/read-data-url"), 1);
}

void ConversationStateTest::attachmentDownloadFailureNeedsForce()
{
    ConversationFixture fixture;
    Conversation &conversation = *fixture.conversation;
    const MessageAttachment attachment = remoteAttachment(u"/shots/later.png"_s);

    // The simulator has no such file yet, so the download fails. The failure is stored under the
    // attachment's id, and the loading mark is removed as after a success.
    runTask(conversation.loadAttachmentPreview(attachment, false));
    QVERIFY(conversation.attachmentErrors().contains(attachment.id));
    QVERIFY(conversation.loadingAttachments().isEmpty());

    fixture.simulator().data().files.insert(u"/shots/later.png"_s, {u"image/png"_s, "late bytes"_ba});
    // The file exists now, but the recorded failure stops an unforced call. This keeps a view that
    // asks repeatedly from repeating a failing request, and the count stays at 1.
    runTask(conversation.loadAttachmentPreview(attachment, false));
    QCOMPARE(fixture.simulator().requestCount("GET", "/api/fs/read-data-url"), 1);

    // Started rather than run to its end, so that the time between clearing the old error and the
    // arrival of the bytes can be observed.
    StartedTask<void> retry(conversation.loadAttachmentPreview(attachment, true));
    // The retry clears the failure as it starts.
    QVERIFY(!conversation.attachmentErrors().contains(attachment.id));
    retry.result();
    QCOMPARE(conversation.attachmentPreviews().value(attachment.id), "late bytes"_ba);
    QCOMPARE(fixture.simulator().requestCount("GET", "/api/fs/read-data-url"), 2);
}

void ConversationStateTest::previewModeDownloadsNothing()
{
    ConversationFixture fixture(true);
    Conversation &conversation = *fixture.conversation;
    // The file is there for the taking, so the error checked below comes from preview mode and not
    // from a failed lookup.
    fixture.simulator().data().files.insert(u"/shots/a.png"_s, {u"image/png"_s, "png bytes"_ba});
    const MessageAttachment attachment = remoteAttachment(u"/shots/a.png"_s);

    // Even a forced call records the error at once and sends no request.
    runTask(conversation.loadAttachmentPreview(attachment, true));
    QCOMPARE(conversation.attachmentErrors().value(attachment.id),
        AttachmentError(AttachmentError::Kind::unavailablePreview).message());
    QVERIFY(conversation.attachmentPreviews().isEmpty());
    QVERIFY(fixture.simulator().requests().isEmpty());
}

void ConversationStateTest::previewCacheKeepsItsBudget()
{
    AttachmentPreviewCache cache(100);
    cache.insert(u"a"_s, QByteArray(40, 'a'));
    cache.insert(u"b"_s, QByteArray(40, 'b'));
    cache.insert(u"c"_s, QByteArray(40, 'c'));
    // Three entries of 40 bytes make 120, over the budget of 100, so the oldest one, "a", is
    // dropped and 80 remain.
    QCOMPARE(cache.byteCount(), qsizetype(80));
    QVERIFY(!cache.contains(u"a"_s));
    QVERIFY(cache.contains(u"b"_s) && cache.contains(u"c"_s));

    // Replacing an entry counts its new size only.
    cache.insert(u"b"_s, QByteArray(10, 'b'));
    // 80 minus the old 40 plus the new 10 is 50. Adding without subtracting would count 90 and
    // push entries out too early.
    QCOMPARE(cache.byteCount(), qsizetype(50));
    // One entry above the budget stays on its own: it is the one being shown.
    cache.insert(u"big"_s, QByteArray(150, 'x'));
    // 50 + 150 is far over 100, so "b" and "c" go. The new entry alone is still over the budget
    // but is not dropped, or a large picture could not be shown at all.
    QCOMPARE(cache.entries().keys(), QList<QString>{u"big"_s});
    QCOMPARE(cache.byteCount(), qsizetype(150));
}

void ConversationStateTest::viewsReadAndWriteTheContract_data()
{
    QTest::addColumn<QString>("script");
    // A script's value is that of its last expression, and it is compared as a QVariant with this
    // column.
    QTest::addColumn<QVariant>("result");

    QTest::newRow("absent values are undefined")
        << u"[conversation.error, conversation.runID, conversation.selectedModel, conversation.contextUsageText]"
           u".every(v => v === undefined)"_s
        << QVariant(true);
    // Writes through the property as a text field would. The space in front also shows that the
    // draft reaches C++ unchanged and is judged there.
    QTest::newRow("draft binding") << u"conversation.draft = ' /help'; conversation.isCommandDraft"_s << QVariant(true);
    // Writing null clears the error, but reading it back gives undefined, so scripts must test for
    // undefined after clearing.
    QTest::newRow("error written and cleared")
        << u"conversation.error = 'Cannot open'; var shown = conversation.error; conversation.error = null;"
           u"shown + ':' + (conversation.error === undefined)"_s
        << QVariant(u"Cannot open:true"_s);
    // The name and the size 3 come from the attachment that the test adds before each script.
    QTest::newRow("attachments as maps")
        << u"conversation.attachments[0].name + ' ' + conversation.attachments[0].size"_s << QVariant(u"file.txt 3"_s);
    // The id read from the map is accepted by removeAttachment() as it is, so a view can pass it
    // back without converting it.
    QTest::newRow("attachment removed by its id")
        << u"conversation.removeAttachment(conversation.attachments[0].id); conversation.attachments.length"_s
        << QVariant(0);
    QTest::newRow("status and model") << u"conversation.status + ' / ' + conversation.modelName"_s
                                      << QVariant(u"Working… / Choose model"_s);
}

void ConversationStateTest::viewsReadAndWriteTheContract()
{
    QFETCH(QString, script);
    QFETCH(QVariant, result);

    ConversationFixture fixture;
    fixture.conversation->addAttachment(attachmentOf(3));
    QQmlEngine engine;
    // The engine only refers to the conversation, which stays owned by the fixture. The fixture is
    // declared first and so outlives the engine and the expression.
    engine.rootContext()->setContextProperty(u"conversation"_s, fixture.conversation.get());
    QQmlExpression expression(engine.rootContext(), nullptr, script);
    const QVariant value = expression.evaluate();
    // Checked before the value, because a script that throws gives an invalid value, and this
    // shows the script's own error instead of a plain mismatch.
    QVERIFY2(!expression.hasError(), qPrintable(expression.error().toString()));
    QCOMPARE(value, result);
}

// The QML engine is used here without visual items, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(ConversationStateTest)
#include "tst_conversationstate.moc"
