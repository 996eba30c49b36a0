// The chat screen's pure rules: status line, titles, the history overlay, tool status words, the
// composer's send rule and buttons, hand-off ends, the model search, and the row list's updates.
#include "chat/ArchivedConversationReader.h"
#include "chat/ChatRowListModel.h"
#include "chat/ChatStatusLine.h"
#include "chat/ChatTitle.h"
#include "chat/ComposerState.h"
#include "chat/HandoffEnds.h"
#include "chat/HistoryOverlayCase.h"
#include "chat/ModelSearch.h"
#include "chat/ToolStatus.h"
#include "support/TextChunks.h"
#include "transcript/ChatRow.h"
#include "transcript/ChatTurn.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using State = SessionActivity::State;
using Kind = ChatStatusLine::Kind;

// These types travel through the data tables as variants. QFETCH has to name the same type that
// addColumn() was given, or the test run aborts; the aliases State and Kind name the same types
// and may be used in either place.
Q_DECLARE_METATYPE(std::optional<SessionActivity::State>)
Q_DECLARE_METATYPE(ChatStatusLine::Kind)
Q_DECLARE_METATYPE(HistoryOverlayCase)
Q_DECLARE_METATYPE(ArchivedConversationReader::ContentState)

namespace {

// Varies just the three values these tests look at and leaves the rest empty, unset or false.
ChatMessage message(const QString &id, const QString &role, const QString &content)
{
    return ChatMessage(id, role, content, {}, std::nullopt, std::nullopt, false, {}, std::nullopt, {});
}

// Builds the handoff the way a bot sends one, from a message_agent tool call. Without a target the
// key is left out of the input altogether, not set to an empty text, which is the case the "no
// target" row needs.
AgentHandoff outgoing(std::optional<QString> target)
{
    JSONObject input{{u"message"_s, u"Please review"_s}};
    if (target)
        input.insert(u"target"_s, *target);
    const ToolActivity tool(
        u"t1"_s, u"c1"_s, u"message_agent"_s, u"Please review"_s, std::nullopt, false, false, JSONValue(input));
    // The dereference relies on this tool name and input being recognised as a handoff.
    return *AgentHandoff::tool(tool);
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name with _data adds, and once
// when there is no such slot. The rows are mostly named after the rule they prove, and where
// several inputs are set at once the expected value shows which of them wins.
class ChatRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows fix an order of precedence: checking, then an activity error, then the state of the
    // running response. For example, checking with busy set still gives "Checking chat activity…",
    // and an error during a working response gives the error kind with an empty text.
    void statusLine_data()
    {
        QTest::addColumn<bool>("checking");
        QTest::addColumn<bool>("activityError");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<std::optional<State>>("state");
        QTest::addColumn<bool>("attachments");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("warning");

        // No state means that the activity is not known, which differs from idle: with busy set it
        // still counts as a response in progress, as the last row shows.
        const std::optional<State> none;
        // Attachments are present here but nothing is running, so no steering warning is expected.
        QTest::newRow("idle") << false << false << false << std::optional(State::idle) << true << Kind::none << ""
                              << false;
        QTest::newRow("checking wins over sending")
            << true << false << true << none << true << Kind::checking << "Checking chat activity…" << false;
        QTest::newRow("activity error while a response runs")
            << false << true << true << std::optional(State::working) << true << Kind::activityError << "" << false;
        QTest::newRow("starting") << false << false << true << std::optional(State::starting) << false << Kind::starting
                                  << "Starting response…" << false;
        // The warning needs both a response in progress and attachments. The next row has the same
        // kind and text without attachments and expects no warning.
        QTest::newRow("working with attachments")
            << false << false << true << std::optional(State::working) << true << Kind::inProgress
            << "Response in progress · Use Steer to add instructions" << true;
        QTest::newRow("busy without a known activity")
            << false << false << true << none << false << Kind::inProgress
            << "Response in progress · Use Steer to add instructions" << false;
    }

    void statusLine()
    {
        QFETCH(bool, checking);
        QFETCH(bool, activityError);
        QFETCH(bool, busy);
        QFETCH(std::optional<State>, state);
        QFETCH(bool, attachments);
        QFETCH(Kind, kind);
        QFETCH(QString, text);
        QFETCH(bool, warning);
        const ChatStatusLine line = ChatStatusLine::decide(checking, activityError, busy, state, attachments);
        QCOMPARE(line.kind, kind);
        QCOMPARE(line.text(), text);
        QCOMPARE(line.showsSteeringWarning, warning);
    }

    void titles_data()
    {
        QTest::addColumn<bool>("canSwitchBot");
        QTest::addColumn<QString>("title");
        QTest::newRow("fresh chat shows the bot") << true << u"Coder"_s;
        QTest::newRow("sent chat shows its title") << false << u"Plan the release"_s;
    }

    // Both names are passed in each row, so the flag alone decides which one becomes the title.
    void titles()
    {
        QFETCH(bool, canSwitchBot);
        QFETCH(QString, title);
        QCOMPARE(ChatTitle::navigationTitle(canSwitchBot, u"Coder"_s, u"Plan the release"_s), title);
        // U+2068 and U+2069 isolate each name's writing direction, so a right-to-left bot or model
        // name cannot reorder the dot or the other name.
        QCOMPARE(ChatTitle::subtitle(u"Coder"_s, u"gpt-5"_s), u"\u2068Coder\u2069 · \u2068gpt-5\u2069"_s);
    }

    // The rows set several flags together to pin the order of the tests: error, messages, loading,
    // sending, welcome. An error splits on whether messages exist: with them it is a banner above
    // the chat, without them it takes the empty chat's place even while loading is set.
    void overlay_data()
    {
        QTest::addColumn<bool>("hasMessages");
        QTest::addColumn<bool>("sending");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("error");
        QTest::addColumn<HistoryOverlayCase>("expected");
        QTest::newRow("error over messages") << true << true << true << true << HistoryOverlayCase::errorBanner;
        QTest::newRow("error on an empty chat beats loading")
            << false << false << true << true << HistoryOverlayCase::emptyState;
        QTest::newRow("messages") << true << true << true << false << HistoryOverlayCase::messages;
        QTest::newRow("loading is tested before sending")
            << false << true << true << false << HistoryOverlayCase::loading;
        QTest::newRow("sending") << false << true << false << false << HistoryOverlayCase::sending;
        QTest::newRow("welcome") << false << false << false << false << HistoryOverlayCase::welcome;
    }

    void overlay()
    {
        QFETCH(bool, hasMessages);
        QFETCH(bool, sending);
        QFETCH(bool, loading);
        QFETCH(bool, error);
        QFETCH(HistoryOverlayCase, expected);
        QCOMPARE(historyOverlayCase(hasMessages, sending, loading, error), expected);
    }

    // Failed beats finished, and finished beats running. The flag for running matters only for a
    // tool that has neither failed nor finished: it reads "Running" while the turn goes on and
    // "Ended" once the turn is over.
    void toolStatus_data()
    {
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("word");
        QTest::newRow("failed wins") << true << true << true << u"exclamationmark.circle"_s << u"Failed"_s;
        QTest::newRow("finished") << false << true << true << u"checkmark.circle"_s << u"Finished"_s;
        QTest::newRow("running turn") << false << false << true << u"circle.dotted"_s << u"Running"_s;
        QTest::newRow("ended turn") << false << false << false << u"minus.circle"_s << u"Ended"_s;
    }

    void toolStatus()
    {
        QFETCH(bool, failed);
        QFETCH(bool, finished);
        QFETCH(bool, running);
        QFETCH(QString, symbol);
        QFETCH(QString, word);
        QCOMPARE(ToolStatus::of(failed, finished, running), (ToolStatus{symbol, word}));
    }

    void canSend_data()
    {
        QTest::addColumn<ComposerState>("state");
        QTest::addColumn<bool>("expected");

        // The initialisers are positional: the text comes first and the attachment count second,
        // as in the row for an attachment without text. A new member placed before these two would
        // change what the rows mean.
        const ComposerState text{u"Hello"_s};
        QTest::newRow("text") << text << true;
        QTest::newRow("only white space") << ComposerState{u" \n\t "_s} << false;
        QTest::newRow("an attachment without text") << ComposerState{{}, 1} << true;
        // Copies the sendable "Hello" state and applies one change, so a row that expects false is
        // blocked by that change and not by missing text.
        auto with = [&](auto change) {
            ComposerState state = text;
            change(state);
            return state;
        };
        QTest::newRow("loading") << with([](ComposerState &s) { s.isLoading = true; }) << false;
        QTest::newRow("changing model") << with([](ComposerState &s) { s.isChangingModel = true; }) << false;
        QTest::newRow("importing") << with([](ComposerState &s) { s.isImporting = true; }) << false;
        // Sending with canSteer set would be allowed, as the "steer" row shows; isSteering is what
        // blocks a second instruction while the first is on its way.
        QTest::newRow("steering") << with([](ComposerState &s) { s.isSending = s.canSteer = s.isSteering = true; })
                                  << false;
        // A command follows its own permission: isSending is set and canSteer is not, which would
        // stop plain text, yet canRunCommand lets it through. The next row shows that a command
        // without that permission is refused even when nothing is running.
        QTest::newRow("command that may run")
            << with([](ComposerState &s) { s.isCommand = s.canRunCommand = s.isSending = true; }) << true;
        QTest::newRow("command that may not run") << with([](ComposerState &s) { s.isCommand = true; }) << false;
        QTest::newRow("steer") << with([](ComposerState &s) { s.isSending = s.canSteer = true; }) << true;
        // Text and canSteer are both there, so the attachment alone turns the answer to false: a
        // steer cannot carry one, though a normal message can.
        QTest::newRow("steer with an attachment") << with([](ComposerState &s) {
            s.isSending = s.canSteer = true;
            s.attachmentCount = 1;
        }) << false;
        QTest::newRow("running, steering not allowed") << with([](ComposerState &s) { s.isSending = true; }) << false;
    }

    void canSend()
    {
        QFETCH(ComposerState, state);
        QFETCH(bool, expected);
        QCOMPARE(state.canSend(), expected);
    }

    // While a response runs, Stop comes first and the second button depends on whether the text is
    // a command. The command button keeps its identifier but shortens its title from "Run command"
    // to "Run" when it stands beside Stop.
    void buttons_data()
    {
        QTest::addColumn<bool>("sending");
        QTest::addColumn<bool>("command");
        QTest::addColumn<QStringList>("identifiers");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("send") << false << false << QStringList{u"chat.send"_s} << QStringList{u"Send"_s};
        QTest::newRow("run command") << false << true << QStringList{u"chat.runCommand"_s}
                                     << QStringList{u"Run command"_s};
        QTest::newRow("stop and steer") << true << false << QStringList{u"chat.stop"_s, u"chat.steer"_s}
                                        << QStringList{u"Stop"_s, u"Steer"_s};
        QTest::newRow("stop and run") << true << true << QStringList{u"chat.stop"_s, u"chat.runCommand"_s}
                                      << QStringList{u"Stop"_s, u"Run"_s};
    }

    void buttons()
    {
        QFETCH(bool, sending);
        QFETCH(bool, command);
        QFETCH(QStringList, identifiers);
        QFETCH(QStringList, titles);
        ComposerState state;
        state.isSending = sending;
        state.isCommand = command;
        QStringList shownIdentifiers;
        QStringList shownTitles;
        for (const ComposerButton &button : state.buttons()) {
            shownIdentifiers.append(button.identifier);
            shownTitles.append(button.title);
            // Prominence is tied to the action and not to the position, so Stop must never be the
            // prominent button.
            QCOMPARE(button.prominent, button.action == ComposerButton::Action::send);
        }
        QCOMPARE(shownIdentifiers, identifiers);
        QCOMPARE(shownTitles, titles);
        // The placeholder and the last button's help follow the sending flag alone, so the command
        // rows expect the same texts as the plain ones.
        QCOMPARE(
            state.placeholder(u"Coder"_s), sending ? u"Steer \u2068Coder\u2069…"_s : u"Message \u2068Coder\u2069…"_s);
        QCOMPARE(state.buttons().constLast().help,
            sending ? u"Add instructions to the active response without interrupting it"_s
                    : u"Return to send · Shift-Return or Alt-Return for a new line"_s);
    }

    // The height is the content's height held between two and eight lines, plus 12. With a line of
    // 15, content of 15 is raised to 30 and gives 42, content of 45 gives 57, and content of 300
    // is cut to 120 and gives 132.
    void editorGrowsFromTwoToEightLines()
    {
        QCOMPARE(ComposerState::editorHeight(15, 15), 2 * 15 + 12.0);
        QCOMPARE(ComposerState::editorHeight(3 * 15, 15), 3 * 15 + 12.0);
        QCOMPARE(ComposerState::editorHeight(20 * 15, 15), 8 * 15 + 12.0);
        // The two calls sit on either side of the limit: 2 with 8 fits, 3 with 8 does not.
        QVERIFY(ComposerState::dropFits(2, 8));
        QVERIFY(!ComposerState::dropFits(3, 8));
    }

    // A target may be written with or without an at sign, and known bots are found either way. The
    // last column is the name when no bots are known: the target as it was written, at sign
    // included, or "Agent" when there is none.
    void handoffEnds_data()
    {
        QTest::addColumn<std::optional<QString>>("target");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QString>("nameWithoutBots");
        QTest::newRow("bot id with an at sign")
            << std::optional(u"@writer"_s) << u"Writer"_s << u"writer"_s << u"@writer"_s;
        QTest::newRow("voderi names the default bot")
            << std::optional(u"voderi"_s) << u"Voderi"_s << u"default"_s << u"voderi"_s;
        // The name and the icon are resolved separately. The name drops the at sign and reaches
        // the default bot, while the icon key becomes "voderi"; the plain "voderi" of the row
        // above gives the key "default".
        QTest::newRow("@voderi: default's name, voderi's icon")
            << std::optional(u"@voderi"_s) << u"Voderi"_s << u"voderi"_s << u"@voderi"_s;
        QTest::newRow("unknown id falls back to the recipient")
            << std::optional(u"ghost"_s) << u"ghost"_s << u"ghost"_s << u"ghost"_s;
        QTest::newRow("no target") << std::optional<QString>() << u"Agent"_s << QString() << u"Agent"_s;
    }

    void handoffEnds()
    {
        QFETCH(std::optional<QString>, target);
        QFETCH(QString, name);
        QFETCH(QString, avatar);
        QFETCH(QString, nameWithoutBots);
        const QList<AgentProfile> profiles{AgentProfile(u"default"_s, u"Voderi"_s, std::nullopt),
            AgentProfile(u"writer"_s, u"Writer"_s, std::nullopt)};
        const AgentHandoff handoff = outgoing(target);
        const HandoffEnds ends = HandoffEnds::of(handoff, u"Coder"_s, u"coder"_s, profiles);
        QCOMPARE(ends.sourceName, u"Coder"_s);
        QCOMPARE(ends.sourceAvatarID, std::optional(u"coder"_s));
        QCOMPARE(ends.targetName, name);
        // Compares the key and not the raw ID. A missing ID becomes an empty string, which is how
        // the "no target" row writes that no avatar is expected.
        QCOMPARE(ends.targetAvatarID ? HandoffEnds::avatarKey(*ends.targetAvatarID) : QString(), avatar);
        // Outside the workspace window no bots are known.
        QCOMPARE(HandoffEnds::recipientName(handoff, {}), nameWithoutBots);
    }

    // For a handoff that arrives, the bot passed in is the target instead of the source. The
    // expected sender is read from the handoff itself, with "Agent" standing in when it has no
    // name, and no list of bots is needed.
    void incomingHandoffEndsAtThisBot()
    {
        const auto handoff = AgentHandoff::message(u"Done with the review."_s, u"async_delegation_complete"_s);
        QVERIFY(handoff);
        const HandoffEnds ends = HandoffEnds::of(*handoff, u"Coder"_s, u"coder"_s, {});
        QCOMPARE(ends.sourceName, handoff->senderName().value_or(u"Agent"_s));
        QCOMPARE(ends.sourceAvatarID, handoff->senderID());
        QCOMPARE(ends.targetName, u"Coder"_s);
        QCOMPARE(ends.targetAvatarID, std::optional(u"coder"_s));
    }

    // A match on the provider's name lists all of its models, while a match on a model's name
    // lists that model; case is ignored in both.
    void modelSearch_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("empty lists all") << QString() << QStringList{u"gpt-5"_s, u"o3"_s, u"sonnet"_s, u"haiku"_s};
        QTest::newRow("provider name in other case") << u"ANTHROPIC"_s << QStringList{u"sonnet"_s, u"haiku"_s};
        QTest::newRow("model name") << u"O3"_s << QStringList{u"o3"_s};
        // The search text is not trimmed: one space is looked for as it is, and since none of
        // these names contains a space, nothing is shown.
        QTest::newRow("spaces are a search") << u" "_s << QStringList();
        QTest::newRow("no match keeps the sections") << u"zzz"_s << QStringList();
    }

    void modelSearch()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        const QList<ModelProvider> providers{
            {u"openai"_s, u"OpenAI"_s, {{u"openai"_s, u"gpt-5"_s}, {u"openai"_s, u"o3"_s}}},
            {u"anthropic"_s, u"Anthropic"_s, {{u"anthropic"_s, u"sonnet"_s}, {u"anthropic"_s, u"haiku"_s}}},
        };
        const QList<ModelProvider> sections = ModelSearch::filter(providers, search);
        // Both sections stay even when none of their models match, so a search without a result
        // gives two empty sections and not an empty list.
        QCOMPARE(sections.size(), 2);
        QStringList models;
        for (const ModelProvider &section : sections) {
            for (const ModelSelection &model : section.models)
                models.append(model.model);
        }
        QCOMPARE(models, shown);
    }

    // A streamed reply changes its own row; a new turn inserts rows; the rest stay.
    void rowListUpdatesOnlyWhatChanged()
    {
        // Each step builds the complete list of rows again from the messages, as a caller would,
        // and setRows() has to work out the difference. A model reset would make a view rebuild
        // its rows, which is why the test also counts resets.
        ChatRowListModel model;
        QList<ChatMessage> messages{message(u"u1"_s, u"user"_s, u"Hi"_s), message(u"a1"_s, u"assistant"_s, u"Hel"_s)};
        model.setRows(ChatRow::project(ChatTurn::group(messages, {})));
        QCOMPARE(model.rowCount(), 2);

        // The spies start after the first fill, so its insertions are not counted. Their counts
        // add up over the later steps.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        messages[1].content = u"Hello there"_s;
        model.setRows(ChatRow::project(ChatTurn::group(messages, {})));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toModelIndex().row(), 1);
        QCOMPARE(
            model.data(model.index(1), ChatRowListModel::MessageRole).toMap().value(u"content"_s), u"Hello there"_s);

        // The change count stays at the 1 from the step before, which shows that the two older
        // rows were not announced as changed when the third was inserted.
        messages.append(message(u"u2"_s, u"user"_s, u"More"_s));
        model.setRows(ChatRow::project(ChatTurn::group(messages, {})));
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(changed.size(), 1);

        // Taking away the first message must remove its row and move the others up without a
        // reset. The reply is now row 0 and keeps its ID, made of "message:" and the message's own
        // ID, so identity does not depend on position.
        messages.removeFirst();
        model.setRows(ChatRow::project(ChatTurn::group(messages, {})));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(model.data(model.index(0), ChatRowListModel::RowIDRole), u"message:a1"_s);
    }

    // Pieces put together give the text back, stay within four times the preferred length, and
    // appending text leaves every piece but the last as it was.
    void textChunksAreStableWhileAReplyGrows_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::newRow("paragraphs") << u"A sentence of a paragraph that goes on.\n\n"_s;
        QTest::newRow("one long line") << u"words and more words "_s;
        // Each "x😀" is three UTF-16 units, the last two being a surrogate pair. With no white
        // space to cut at, a split by length alone could land inside a pair.
        QTest::newRow("no white space") << u"x😀"_s.repeated(20);
    }

    void textChunksAreStableWhileAReplyGrows()
    {
        QFETCH(QString, unit);
        QString text;
        QStringList before;
        // Simulates a stream: the text grows by one unit at a time and is split again from the
        // start at each step.
        for (int step = 0; step < 400; ++step) {
            text += unit;
            const QStringList pieces = TextChunks::split(text);
            QCOMPARE(pieces.join(QString()), text);
            // The last piece of the previous step is left out because new text may still extend
            // it. On the first step there are no earlier pieces and the loop does nothing.
            for (qsizetype index = 0; index + 1 < before.size(); ++index)
                QCOMPARE(pieces.at(index), before.at(index));
            for (const QString &piece : pieces) {
                // Lengths are in UTF-16 units. A piece that began with a low surrogate would mean
                // that a character had been cut in two.
                QVERIFY(piece.size() <= 4 * TextChunks::preferredLength + 1);
                QVERIFY(!piece.isEmpty() && !piece.front().isLowSurrogate());
            }
            before = pieces;
        }
        // Without this check a splitter that kept a short text in one piece would pass the
        // stability loop without comparing anything.
        QVERIFY(before.size() > 3);
    }

    // An assistant message without content and a system message are both expected to be hidden,
    // the first for its missing text and the second for its role, since it has content.
    void messageAppearance_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("appearance");
        QTest::newRow("user") << u"user"_s << u"Hi"_s << u"user"_s;
        QTest::newRow("assistant") << u"assistant"_s << u"Hello"_s << u"assistant"_s;
        QTest::newRow("empty assistant") << u"assistant"_s << QString() << u"hidden"_s;
        QTest::newRow("system") << u"system"_s << u"Rules"_s << u"hidden"_s;
    }

    void messageAppearance()
    {
        QFETCH(QString, role);
        QFETCH(QString, content);
        QFETCH(QString, appearance);
        ChatRowListModel model;
        model.setRows(ChatRow::project(
            ChatTurn::group({message(u"u0"_s, u"user"_s, u"First"_s), message(u"m1"_s, role, content)}, {})));
        // Starts as hidden so that a message which gets no row at all counts the same as one whose
        // row says "hidden".
        QString shown = u"hidden"_s;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QVariantMap map = model.data(model.index(row), ChatRowListModel::MessageRole).toMap();
            if (map.value(u"id"_s) == u"m1"_s)
                shown = map.value(u"appearance"_s).toString();
        }
        QCOMPARE(shown, appearance);
    }

    // A conversation that has been read decides first, whatever the loading flag says, so reading
    // again does not replace the rows with a loading state. Loading matters only while there is no
    // conversation yet.
    void archivedReaderStates_data()
    {
        using ReaderState = ArchivedConversationReader::ContentState;
        QTest::addColumn<bool>("hasConversation");
        QTest::addColumn<bool>("isLoading");
        QTest::addColumn<ReaderState>("state");

        QTest::newRow("read") << true << false << ReaderState::rows;
        QTest::newRow("reading again keeps the rows") << true << true << ReaderState::rows;
        QTest::newRow("first read") << false << true << ReaderState::loading;
        // A read that failed leaves nothing to show but its alert.
        QTest::newRow("failed read") << false << false << ReaderState::nothing;
    }

    void archivedReaderStates()
    {
        QFETCH(bool, hasConversation);
        QFETCH(bool, isLoading);
        QFETCH(ArchivedConversationReader::ContentState, state);
        QCOMPARE(ArchivedConversationReader::contentState(hasConversation, isLoading), state);
    }
};

// Runs on a core application without a GUI, so no display is needed. Because the test class is
// declared in a source file, the moc output has to be included after it.
QTEST_GUILESS_MAIN(ChatRulesTest)
#include "tst_chatrules.moc"
