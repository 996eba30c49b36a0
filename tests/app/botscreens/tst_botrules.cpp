// The Bots tab's rules: the new bot's name, a card's values and preview line, and the order in
// which the bots' workspace errors reach the alert.
#include "RunTask.h"
#include "botscreens/BotCard.h"
#include "botscreens/BotCardListModel.h"
#include "botscreens/BotSessionPreview.h"
#include "botscreens/BotWorkspaceErrors.h"
#include "botscreens/InlineMarkdownText.h"
#include "botscreens/NewBotName.h"
#include "defaults/MemoryUserDefaults.h"
#include "model/AgentWorkspace.h"
#include "model/ServerWorkspace.h"
#include "support/DateTexts.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Profiles with an id but neither name nor model, to stand for the bots a new name may collide
// with.
QList<AgentProfile> profilesWithIDs(const QStringList &ids)
{
    QList<AgentProfile> profiles;
    for (const QString &id : ids)
        profiles.append(AgentProfile(id, std::nullopt, std::nullopt));
    return profiles;
}

// Only the preview and the message count vary, the values the card tests turn on. The time is
// fixed, so that a card's time can be compared exactly.
VoderiSession chatWith(const QString &preview, qint64 messageCount)
{
    VoderiSession chat;
    chat.id = u"bot-chat"_s;
    chat.title = u"Bot Chat"_s;
    chat.preview = preview;
    chat.messageCount = messageCount;
    chat.updatedAt = QDateTime(QDate(2026, 12, 1), QTime(9, 30), Qt::UTC);
    return chat;
}

// Preview workspaces never reach a server; each starts without a bot chat.
std::unique_ptr<AgentWorkspace> workspaceFor(const AgentProfile &profile)
{
    // The unique_ptr takes over the workspace that preview returns. Clearing the bot chat
    // afterwards drops any chat it came with, so a test sees only what it sets itself.
    std::unique_ptr<AgentWorkspace> workspace(AgentWorkspace::preview(profile));
    workspace->setBotChat(std::nullopt);
    return workspace;
}

} // namespace

// Runs without a display and without a server: values are built by hand or taken from preview
// workspaces. Qt Test calls a slot ending in _data first and then runs the slot of the same name
// once for each of its rows, in which QFETCH reads the columns by name.
class BotRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newBotName_data();
    void newBotName();
    void cardPreviewLine_data();
    void cardPreviewLine();
    void inlineMarkdownKeepsWordsAndBlocks_data();
    void inlineMarkdownKeepsWordsAndBlocks();
    void cardValuesFollowTheWorkspace();
    void cardTimeSaysHowLongAgo_data();
    void cardTimeSaysHowLongAgo();
    void workspaceErrorsShowOneAtATimeInBotOrder();
    void cardListFollowsTheServer();
};

// Names that are refused have their normalized form checked as well, so normalizing has to give a
// result for any input and leaves the judgement to isValid.
void BotRulesTest::newBotName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("normalized");
    QTest::addColumn<bool>("valid");

    const QStringList listed{u"default"_s, u"coder"_s};
    // Trimming gives "Work-Bot_2" and lower-casing "work-bot_2", which starts with a letter and is
    // not among the listed ids.
    QTest::newRow("trimmed and lower-cased") << u" Work-Bot_2 "_s << listed << u"work-bot_2"_s << true;
    QTest::newRow("line breaks trimmed") << u"\n\tscout\r\n"_s << listed << u"scout"_s << true;
    QTest::newRow("empty") << QString() << listed << QString() << false;
    QTest::newRow("white space only") << u" \t\n "_s << listed << QString() << false;
    // The taken list is empty here, so the refusal comes from the name itself: "default" and
    // "voderi" are reserved whether or not the server lists them.
    QTest::newRow("default, any case") << u"Default"_s << QStringList() << u"default"_s << false;
    QTest::newRow("voderi, spaced") << u" voderi "_s << QStringList() << u"voderi"_s << false;
    QTest::newRow("voderi, upper case") << u"VODERI"_s << QStringList() << u"voderi"_s << false;
    // Digits, hyphens and underscores are allowed, but not in first place; "b-2_x9" in the last
    // row is the counterpart that passes.
    QTest::newRow("digit first") << u"2bot"_s << QStringList() << u"2bot"_s << false;
    QTest::newRow("hyphen first") << u"-bot"_s << QStringList() << u"-bot"_s << false;
    QTest::newRow("underscore first") << u"_bot"_s << QStringList() << u"_bot"_s << false;
    // Only the ends are trimmed. A space or a dot inside stays in the normalized name and makes it
    // invalid, rather than being removed or replaced.
    QTest::newRow("inner space") << u"my bot"_s << QStringList() << u"my bot"_s << false;
    QTest::newRow("dot") << u"my.bot"_s << QStringList() << u"my.bot"_s << false;
    // Letters mean ASCII letters only. A test such as QChar::isLetter would let "ø" through.
    QTest::newRow("letter outside ASCII") << u"bøt"_s << QStringList() << u"bøt"_s << false;
    // The accent is a character of its own after the "e". Normalizing neither composes nor drops
    // it, so it is still there to be refused.
    QTest::newRow("combining mark") << u"be\u0301t"_s << QStringList() << u"be\u0301t"_s << false;
    QTest::newRow("letter outside ASCII first") << u"élan"_s << QStringList() << u"élan"_s << false;
    QTest::newRow("taken after lower-casing") << u"CODER"_s << listed << u"coder"_s << false;
    // Only the typed name is lower-cased, not the ids it is compared with: "coder" and "Coder" are
    // different ids, so the name is free.
    QTest::newRow("taken ids compare exactly") << u"coder"_s << QStringList{u"Coder"_s} << u"coder"_s << true;
    QTest::newRow("no bots listed") << u"a"_s << QStringList() << u"a"_s << true;
    QTest::newRow("digits and marks after a letter") << u"b-2_x9"_s << listed << u"b-2_x9"_s << true;
}

void BotRulesTest::newBotName()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, taken);
    QFETCH(QString, normalized);
    QFETCH(bool, valid);

    QCOMPARE(NewBotName::normalized(typed), normalized);
    // isValid gets the text as typed and has to normalize it itself; otherwise the spaces around "
    // Work-Bot_2 " would make that row fail.
    QCOMPARE(NewBotName::isValid(typed, profilesWithIDs(taken)), valid);
}

// The two expected texts are the preview as stored and the line on the card, from which inline
// Markdown is removed. They differ only in the Markdown row.
void BotRulesTest::cardPreviewLine_data()
{
    QTest::addColumn<std::optional<VoderiSession>>("chat");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("sessionPreview");
    QTest::addColumn<QString>("cardLine");

    const std::optional<VoderiSession> none;
    // The rows follow the order of the choice: a failed read comes first, then a missing chat,
    // then an empty preview, and only then the stored text.
    QTest::newRow("failed read wins over a chat")
        << std::optional(chatWith(u"Hi"_s, 2)) << true << u"Preview unavailable"_s << u"Preview unavailable"_s;
    QTest::newRow("failed read without a chat") << none << true << u"Preview unavailable"_s << u"Preview unavailable"_s;
    QTest::newRow("no bot chat") << none << false << u"Start a conversation"_s << u"Start a conversation"_s;
    QTest::newRow("stored preview") << std::optional(chatWith(u"Done: 3 files"_s, 4)) << false << u"Done: 3 files"_s
                                    << u"Done: 3 files"_s;
    // Only an empty preview gets the replacement text. Three spaces are not empty and are shown as
    // they are.
    QTest::newRow("spaces only are kept") << std::optional(chatWith(u"   "_s, 1)) << false << u"   "_s << u"   "_s;
    QTest::newRow("empty preview") << std::optional(chatWith(QString(), 0)) << false << u"No messages yet"_s
                                   << u"No messages yet"_s;
    QTest::newRow("inline Markdown becomes plain words")
        << std::optional(chatWith(u"**Built** the `api` and [docs](https://example.com/d)"_s, 5)) << false
        << u"**Built** the `api` and [docs](https://example.com/d)"_s << u"Built the api and docs"_s;
    // Removing Markdown does not touch HTML, so tags and entities reach the card unchanged, and
    // whatever displays the line has to treat it as plain text.
    QTest::newRow("markup of the server stays text") << std::optional(chatWith(u"<b>Q&A</b> <img src=x>"_s, 1)) << false
                                                     << u"<b>Q&A</b> <img src=x>"_s << u"<b>Q&A</b> <img src=x>"_s;
}

void BotRulesTest::cardPreviewLine()
{
    QFETCH(std::optional<VoderiSession>, chat);
    QFETCH(bool, failed);
    QFETCH(QString, sessionPreview);
    QFETCH(QString, cardLine);

    QCOMPARE(botSessionPreview(chat, failed), sessionPreview);
    // The card is filled in field by field, without a workspace, so this tests the text rule apart
    // from BotCard::of, which cardValuesFollowTheWorkspace covers.
    BotCard card;
    card.profile = AgentProfile(u"coder"_s, std::nullopt, std::nullopt);
    card.chat = chat;
    card.previewUnavailable = failed;
    QCOMPARE(card.previewText(), cardLine);
}

// Inline marks disappear and their words stay, while marks that start a block, such as headings
// and lists, are left in the text because no block is parsed.
void BotRulesTest::inlineMarkdownKeepsWordsAndBlocks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");

    QTest::newRow("emphasis and strike-through") << u"*very* _much_ ~~not~~ ***so***"_s << u"very much not so"_s;
    QTest::newRow("image gives its description") << u"see ![a chart](c.png)"_s << u"see a chart"_s;
    QTest::newRow("autolink") << u"at <https://example.com>"_s << u"at https://example.com"_s;
    // The C++ literal holds 1\*2, whose backslash escapes the star. The entities become their
    // characters: &amp; gives "&", &#x41; is hexadecimal 41 and so "A", &lt; gives "<".
    QTest::newRow("escapes and entities") << u"1\\*2 &amp; &#x41;&lt;"_s << u"1*2 & A<"_s;
    QTest::newRow("heading mark stays") << u"# Title"_s << u"# Title"_s;
    // In the second item the stars around "two" go and the "2." stays: inline marks are still
    // handled inside a line that begins with a block mark.
    QTest::newRow("list marks stay") << u"- one\n2. *two*\n+ three"_s << u"- one\n2. two\n+ three"_s;
    QTest::newRow("quote, rule and fence stay") << u"> said\n---\n```sh"_s << u"> said\n---\n```sh"_s;
    QTest::newRow("link definition stays") << u"[a]: https://example.com"_s << u"[a]: https://example.com"_s;
    // Double spaces, the blank line and the indent of four survive. A full Markdown parser would
    // fold the spaces and take the last line for a code block.
    QTest::newRow("white space kept") << u"  two  spaces \n\n    indented"_s << u"  two  spaces \n\n    indented"_s;
    // A star with spaces on both sides cannot open emphasis, and the underscore at the end has no
    // partner, so both are ordinary characters.
    QTest::newRow("unmatched marks stay") << u"2 * 3 = 6_"_s << u"2 * 3 = 6_"_s;
}

void BotRulesTest::inlineMarkdownKeepsWordsAndBlocks()
{
    QFETCH(QString, text);
    QFETCH(QString, plain);

    QCOMPARE(plainInlineMarkdown(text), plain);
}

// Most rows sit at or near a border, to show that parts of a unit are dropped and not rounded.
void BotRulesTest::cardTimeSaysHowLongAgo_data()
{
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("text");
    QTest::newRow("a moment") << qint64(59) << u"Just now"_s;
    // A negative age is a time in the future, here five minutes ahead; it must not come out as a
    // negative number of minutes.
    QTest::newRow("clock ahead of the server") << qint64(-300) << u"Just now"_s;
    QTest::newRow("one minute") << qint64(60) << u"1 min ago"_s;
    // 59 × 60 + 59 is 3599 seconds, one short of an hour, and whole minutes give 59.
    QTest::newRow("under an hour") << qint64(59 * 60 + 59) << u"59 min ago"_s;
    QTest::newRow("hours") << qint64(3 * 3600 + 10) << u"3 hr ago"_s;
    // 26 hours are 93,600 seconds; divided by 86,400 that leaves one whole day, and the two hours
    // over are not mentioned.
    QTest::newRow("one day") << qint64(26 * 3600) << u"1 day ago"_s;
    QTest::newRow("days") << qint64(6 * 86400 + 3600) << u"6 days ago"_s;
}

void BotRulesTest::cardTimeSaysHowLongAgo()
{
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, text);
    // The present is a fixed value passed in as an argument, so the result does not depend on the
    // clock of the machine.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1765872000, Qt::UTC);
    QCOMPARE(DateTexts::shortRelative(now.addSecs(-secondsAgo), now), text);
    // From a week on, the date itself.
    QCOMPARE(DateTexts::shortRelative(now.addDays(-8), now), DateTexts::monthDay(now.addDays(-8)));
}

// A BotCard is a snapshot: BotCard::of reads the workspace once, so the card is made again after
// each change to see the new values.
void BotRulesTest::cardValuesFollowTheWorkspace()
{
    const AgentProfile profile(u"coder"_s, u"Coder"_s, u"sim-large"_s);

    // No workspace yet: a neutral card.
    const BotCard neutral = BotCard::of(profile, nullptr);
    // Without a workspace the profile is the only source, so its model still shows while
    // everything about the chat keeps a neutral value.
    QCOMPARE(neutral.profile, profile);
    QVERIFY(!neutral.chat);
    QVERIFY(!neutral.isWorking);
    QVERIFY(!neutral.previewUnavailable);
    QVERIFY(neutral.isEnabled);
    QCOMPARE(neutral.previewText(), u"Start a conversation"_s);
    QVERIFY(!neutral.updatedAt());
    QCOMPARE(neutral.statusText(), u"Ready"_s);
    QCOMPARE(neutral.modelText(), u"sim-large"_s);

    // A chat without messages shows no time; one with messages shows when it changed.
    const std::unique_ptr<AgentWorkspace> workspace = workspaceFor(profile);
    workspace->setBotChat(chatWith(QString(), 0));
    BotCard card = BotCard::of(profile, workspace.get());
    QCOMPARE(card.chat, workspace->botChat());
    // chatWith always fills in updatedAt, so the missing time is the card's decision and not a gap
    // in the data.
    QVERIFY(!card.updatedAt());
    QCOMPARE(card.previewText(), u"No messages yet"_s);
    workspace->setBotChat(chatWith(u"Hello"_s, 3));
    card = BotCard::of(profile, workspace.get());
    QCOMPARE(card.updatedAt(), workspace->botChat()->updatedAt);
    QCOMPARE(card.previewText(), u"Hello"_s);

    // A failed preview read wins over the chat.
    workspace->setBotChatPreviewError(u"offline"_s);
    card = BotCard::of(profile, workspace.get());
    // The card takes over only the fact that the read failed. The error's own text, "offline",
    // does not appear in the preview line.
    QVERIFY(card.previewUnavailable);
    QCOMPARE(card.previewText(), u"Preview unavailable"_s);
    // A failed preview does not disable the card.
    QVERIFY(card.isEnabled);

    // A bot that names no model runs the server's default.
    const AgentProfile plain(u"writer"_s, std::nullopt, std::nullopt);
    QCOMPARE(BotCard::of(plain, nullptr).modelText(), u"Server default"_s);
    BotCard working;
    working.isWorking = true;
    QCOMPARE(working.statusText(), u"Working"_s);
}

void BotRulesTest::workspaceErrorsShowOneAtATimeInBotOrder()
{
    const std::unique_ptr<AgentWorkspace> first = workspaceFor(AgentProfile(u"a"_s, std::nullopt, std::nullopt));
    const std::unique_ptr<AgentWorkspace> second = workspaceFor(AgentProfile(u"b"_s, std::nullopt, std::nullopt));
    const std::unique_ptr<AgentWorkspace> third = workspaceFor(AgentProfile(u"c"_s, std::nullopt, std::nullopt));
    // The list holds plain pointers in bot order while the unique_ptrs above keep the workspaces
    // alive. Both helpers work on the order of this list.
    const QList<AgentWorkspace *> ordered{first.get(), second.get(), third.get()};

    QVERIFY(!BotWorkspaceErrors::first(ordered));
    // Clearing with no error set has to be harmless.
    BotWorkspaceErrors::clearFirst(ordered); // nothing to clear
    QVERIFY(!BotWorkspaceErrors::first(ordered));

    // The third bot's error is set before the second's, so the result shows that the place in the
    // list decides and not the time of the error.
    third->setError(u"third failed"_s);
    second->setError(u"second failed"_s);
    QCOMPARE(BotWorkspaceErrors::first(ordered), std::optional(u"second failed"_s));

    // Dismissing clears the shown one only; the next one shows.
    BotWorkspaceErrors::clearFirst(ordered);
    // clearFirst searches the list again for the first error, so it has to get the same order as
    // first did, or it would clear an error that was not the one shown.
    QVERIFY(!second->error());
    QCOMPARE(third->error(), std::optional(u"third failed"_s));
    QCOMPARE(BotWorkspaceErrors::first(ordered), std::optional(u"third failed"_s));
    BotWorkspaceErrors::clearFirst(ordered);
    QVERIFY(!BotWorkspaceErrors::first(ordered));
    QVERIFY(!first->error());
}

void BotRulesTest::cardListFollowsTheServer()
{
    // Declared before the card model that observes it, so the model is destroyed first.
    const std::unique_ptr<ServerWorkspace> server(
        ServerWorkspace::preview(ServerConnection{QUuid::createUuid(), u"sample"_s, u"https://example.com"_s},
            std::make_shared<MemoryUserDefaults>()));
    BotCardListModel cards;
    cards.setServer(server.get());
    const QList<AgentWorkspace *> ordered = server->orderedWorkspaces();
    // The steps below write to the first two workspaces by index, so there must be at least two.
    QVERIFY(ordered.size() >= 2);
    QCOMPARE(cards.rowCount(), server->profiles().size());
    for (int row = 0; row < cards.rowCount(); ++row)
        QCOMPARE(cards.data(cards.index(row), BotCardListModel::ProfileIDRole), server->profiles().at(row).id);

    // A card changes as soon as its bot's workspace does.
    QSignalSpy changed(&cards, &QAbstractItemModel::dataChanged);
    ordered.at(1)->setBotChatPreviewError(u"offline"_s);
    // One change gives exactly one signal, and its first argument, the top left index, names row
    // 1: the other cards are not refreshed.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
    QCOMPARE(cards.data(cards.index(1), BotCardListModel::PreviewTextRole), u"Preview unavailable"_s);

    // The alert shows the first bot's error in bot order; writing none clears that one only, and
    // the next shows a turn later, so that the alert sees it come.
    QSignalSpy errorChanged(&cards, &BotCardListModel::workspaceErrorChanged);
    // Again set out of order: the second bot's error shows at first and is displaced by the first
    // bot's. These are the first two of the four changes counted below.
    ordered.at(1)->setError(u"second failed"_s);
    ordered.at(0)->setError(u"first failed"_s);
    QCOMPARE(cards.property("workspaceError"), QVariant(u"first failed"_s));
    // setProperty returns true because the property can be written, but a text changes nothing and
    // sends no signal. Only writing none has an effect.
    QVERIFY(cards.setProperty("workspaceError", u"ignored"_s));
    QCOMPARE(cards.property("workspaceError"), QVariant(u"first failed"_s));
    // A null pointer in the variant is how none is written from C++.
    QVERIFY(cards.setProperty("workspaceError", QVariant::fromValue(nullptr)));
    QVERIFY(!ordered.at(0)->error());
    // The second bot still has its error at this point, yet the property is null. The gap lasts
    // until the event loop runs, which is why the next check spins.
    QVERIFY(cards.property("workspaceError").isNull());
    QVERIFY(spinUntil([&] { return cards.property("workspaceError") == QVariant(u"second failed"_s); }));
    // Shown: the second, the first, none, the second again.
    QCOMPARE(errorChanged.size(), 4);

    // A bot the server no longer lists loses its card.
    QList<AgentProfile> fewer = server->profiles();
    // Removing the first profile moves the bot from row 1 to row 0, so the last check would also
    // notice a model that dropped the wrong row.
    fewer.removeFirst();
    server->applyProfiles(fewer);
    QCOMPARE(cards.rowCount(), fewer.size());
    QCOMPARE(cards.data(cards.index(0), BotCardListModel::ProfileIDRole), fewer.first().id);
}

// Starts a QCoreApplication only, which is enough because the models and rules tested here use no
// windows.
QTEST_GUILESS_MAIN(BotRulesTest)
#include "tst_botrules.moc"
