// The live merge, grouping and rows kept between operations against the straightforward forms that
// recompute everything from the whole chat each time, on generated operations and chats whose
// ids, texts, tool calls and turns repeat often.
#include "transcript/LiveTranscript.h"
#include "transcript/ServerCopy.h"
#include "transcript/ServerCopyIndex.h"
#include "transcript/TranscriptProjection.h"

#include <QMap>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The merge as first written: every operation rebuilds every turn against the whole history.
class SimpleLiveTranscript
{
public:
    const QList<ChatMessage> &messages() const { return m_messages; }

    // The caller passes in the id, because the class under test makes its own ids and both sides
    // must know a turn by the same one.
    QUuid begin(const ChatMessage &user, const QUuid &id)
    {
        Turn turn;
        turn.id = id;
        // Remembers what the history held before the turn. Without it, an old message with the
        // same text, such as an earlier "a", could be taken for the server's copy of a message
        // from this turn.
        for (const ChatMessage &message : std::as_const(m_history))
            turn.baseline.insert(message.id);
        turn.messages.append(user);
        m_turns.append(std::move(turn));
        rebuild();
        return id;
    }

    // An unknown turn changes nothing and does not even rebuild. A message whose id the turn
    // already holds is overwritten where it stands, so a growing reply keeps its place among the
    // turn's messages.
    void stream(const ChatMessage &message, const QUuid &turn)
    {
        Turn *live = findTurn(turn);
        if (!live)
            return;
        const auto same = std::find_if(live->messages.begin(), live->messages.end(),
            [&](const ChatMessage &shown) { return shown.id == message.id; });
        if (same != live->messages.end())
            *same = message;
        else
            live->messages.append(message);
        live->streamingID = message.id;
        rebuild();
    }

    // Takes a completed message, which may carry another id than the partial one streamed before
    // it.
    void append(const ChatMessage &message, const QUuid &turn)
    {
        Turn *live = findTurn(turn);
        if (!live)
            return;
        // Drops the partial message when the completed one has a different id, or both would show.
        // With "l1" streaming and "l2" completed, "l1" goes and "l2" is added at the end; with
        // equal ids the replacement below does the work.
        if (live->streamingID && *live->streamingID != message.id) {
            const QString streamed = *live->streamingID;
            live->messages.removeIf([&](const ChatMessage &shown) { return shown.id == streamed; });
        }
        const auto same = std::find_if(live->messages.begin(), live->messages.end(),
            [&](const ChatMessage &shown) { return shown.id == message.id; });
        if (same != live->messages.end())
            *same = message;
        else
            live->messages.append(message);
        live->streamingID.reset();
        rebuild();
    }

    // The final reply is only stored, not added to the turn's messages. rebuild() uses its id to
    // decide when the turn can go, so a turn finished with a reply stays until the history
    // confirms that reply.
    void finish(const QUuid &turn, const std::optional<ChatMessage> &finalReply)
    {
        Turn *live = findTurn(turn);
        if (!live)
            return;
        live->finalReply = finalReply;
        live->finished = true;
        live->streamingID.reset();
        rebuild();
    }

    void reject(const QUuid &turn)
    {
        m_turns.removeIf([&](const Turn &live) { return live.id == turn; });
        rebuild();
    }

    void update(const QList<ChatMessage> &history)
    {
        m_history = history;
        rebuild();
    }

    bool isLive(const QUuid &turn) const
    {
        return std::any_of(m_turns.cbegin(), m_turns.cend(), [&](const Turn &live) { return live.id == turn; });
    }

private:
    // What is known of one turn that the history has not yet fully confirmed. The messages are in
    // shown order, starting with the user message that began it.
    struct Turn
    {
        QUuid id;
        QSet<QString> baseline;
        QList<ChatMessage> messages;
        std::optional<ChatMessage> finalReply;
        // Id of the message still being received, empty when none is. It makes the matching in
        // rebuild() treat that one message as partial.
        std::optional<QString> streamingID;
        bool finished = false;
    };

    // The pointer refers into m_turns, so it holds only until that list changes; rebuild()
    // replaces the list, which is why callers finish their edits first.
    Turn *findTurn(const QUuid &turn)
    {
        const auto it = std::find_if(m_turns.begin(), m_turns.end(), [&](const Turn &live) { return live.id == turn; });
        return it == m_turns.end() ? nullptr : &*it;
    }

    // Places each turn's messages against the history in two steps: first it collects, by history
    // position, what to insert and what to replace, then it walks the history once to write the
    // shown list. Turns are handled in the order they began, and the display ids recorded for one
    // turn already count for the next.
    void rebuild()
    {
        const qsizetype historySize = m_history.size();
        // Keyed by the history position the messages go before; the key historySize means after
        // the last message. Being ordered per key by turn, earlier turns' messages come first at a
        // shared position.
        QMap<qsizetype, QList<ChatMessage>> insertions;
        QHash<qsizetype, ChatMessage> replacements;
        QList<Turn> staying;
        for (const Turn &turn : std::as_const(m_turns)) {
            QSet<QString> liveIDs;
            for (const ChatMessage &live : turn.messages)
                liveIDs.insert(live.id);
            QList<qsizetype> candidates;
            for (qsizetype position = 0; position < historySize; ++position) {
                const QString &id = m_history[position].id;
                if (turn.baseline.contains(id))
                    continue;
                // A server message already shown under a live id belongs to that message. If "s1"
                // shows as "l1", a turn without "l1" must not claim it, while the turn holding
                // "l1" may match it again on each rebuild.
                const auto shownAs = m_displayIDs.constFind(id);
                if (shownAs != m_displayIDs.cend() && !liveIDs.contains(*shownAs))
                    continue;
                candidates.append(position);
            }
            const ServerCopyIndex copies(m_history, std::move(candidates), m_displayIDs);
            QMap<qsizetype, QList<ChatMessage>> turnInsertions;
            QList<ChatMessage> pending;
            // Counts in candidates, not in history positions; copies.position() turns one into the
            // other. It only moves forward, so the turn's messages are matched in order.
            qsizetype cursor = 0;
            // Where messages left over after the last match go. With no match at all they go to
            // the end of the history.
            qsizetype after = historySize;
            bool unconfirmed = false;
            bool userMatched = false;
            bool finalConfirmed = false;
            for (qsizetype index = 0; index < turn.messages.size(); ++index) {
                const ChatMessage &live = turn.messages[index];
                const bool streaming = turn.streamingID == live.id;
                const qsizetype found = copies.find(live, streaming, cursor);
                // A result equal to the size means no copy was found. The message waits in pending
                // until a later message of the turn matches, and is then inserted just before that
                // one.
                if (found == copies.size()) {
                    pending.append(live);
                    unconfirmed = true;
                    continue;
                }
                const qsizetype position = copies.position(found);
                const ChatMessage &server = m_history[position];
                if (index == 0)
                    userMatched = true;
                // The reply confirms the turn only if the turn's first message has matched too and
                // the server's copy passes the check as a complete message, not a partial one.
                // This keeps a lone look-alike of the reply from ending the turn.
                if (turn.finalReply && live.id == turn.finalReply->id && userMatched
                    && isServerCopy(server, live, false))
                    finalConfirmed = true;
                // The first id a server message was shown under stays, so a row does not change
                // its id when the history is read again.
                if (!m_displayIDs.contains(server.id))
                    m_displayIDs.insert(server.id, live.id);
                // Kept by server id beyond the life of the turn, so that reasoning the server
                // leaves out still shows after the turn has gone.
                if (!live.reasoning.isEmpty())
                    m_reasoningFallbacks.insert(server.id, live.reasoning);
                ChatMessage shown = server;
                // The live text wins unless the server's equals or extends it. Live "abc" against
                // server "a" shows "abc" and leaves the turn unconfirmed; live "ab" against server
                // "abc" shows the server's text.
                if (server.content != live.content && !server.content.startsWith(live.content)) {
                    shown.content = live.content;
                    unconfirmed = true;
                }
                // While streaming, the server may hold a shorter reasoning: "r" against live "rs"
                // shows "rs". Once the message is complete, a server reasoning that is not empty
                // is kept.
                if (server.reasoning.isEmpty() || (streaming && live.reasoning.startsWith(server.reasoning)))
                    shown.reasoning = live.reasoning;
                replacements.insert(position, shown);
                // The messages that waited go before this match, which keeps the turn's own order
                // even when the server lacks some of them.
                turnInsertions[position] += pending;
                pending.clear();
                after = position + 1;
                cursor = found + 1;
            }
            // Leaves before the turn's insertions are merged, so messages the server never stored
            // disappear with the turn. Replacements made above still apply to this rebuild.
            if (finalConfirmed)
                continue;
            turnInsertions[after] += pending;
            for (auto it = turnInsertions.cbegin(); it != turnInsertions.cend(); ++it)
                insertions[it.key()] += it.value();
            // A finished turn without a final reply goes once all its messages have matched with
            // no live text left to keep. It has no insertions at that point, since a waiting
            // message would have marked it unconfirmed.
            if (!unconfirmed && turn.finished && !turn.finalReply)
                continue;
            staying.append(turn);
        }
        m_turns = std::move(staying);

        QList<ChatMessage> shown;
        // Runs one position past the history, so that messages inserted after its last entry, or
        // into an empty history, are written too.
        for (qsizetype position = 0; position <= historySize; ++position) {
            const auto inserted = insertions.constFind(position);
            if (inserted != insertions.cend())
                shown += *inserted;
            if (position == historySize)
                break;
            const auto replaced = replacements.constFind(position);
            ChatMessage message = replaced != replacements.cend() ? *replaced : m_history[position];
            // Taken before the id is swapped for the shown one, because the reasoning fallbacks
            // are keyed by server id.
            const QString serverID = message.id;
            const auto shownAs = m_displayIDs.constFind(serverID);
            if (shownAs != m_displayIDs.cend())
                message.id = *shownAs;
            if (message.reasoning.isEmpty())
                message.reasoning = m_reasoningFallbacks.value(serverID);
            shown.append(std::move(message));
        }
        m_messages = std::move(shown);
    }

    QList<ChatMessage> m_history;
    QList<ChatMessage> m_messages;
    QList<Turn> m_turns;
    // From server id to the id shown. Entries are never removed, so a message keeps its shown id
    // after its turn is gone.
    QHash<QString, QString> m_displayIDs;
    QHash<QString, QString> m_reasoningFallbacks;
};

// The list must not be empty. The result refers into it, so when a temporary list is passed the
// value has to be copied within the same statement.
template <typename T> const T &pick(QRandomGenerator &random, const QList<T> &choices)
{
    return choices[random.bounded(int(choices.size()))];
}

// Messages of few ids, roles, texts, reasonings and attachments, so that server copies, near
// copies, prefixes of streams and repeated ids are common.
ChatMessage generatedMessage(QRandomGenerator &random, const QString &id)
{
    // "a" and " a " differ only in spaces, and "a", "ab" and "abc" extend one another, which gives
    // the matching both near copies and partial texts to tell apart.
    const QStringList texts{u""_s, u"a"_s, u" a "_s, u"ab"_s, u"abc"_s, u"b"_s, imageOnlyPromptText()};
    const QStringList reasonings{u""_s, u"r"_s, u"rs"_s};
    QList<MessageAttachment> attachments;
    if (random.bounded(6) == 0)
        attachments.append(MessageAttachment(random.bounded(2) ? u"/p.png"_s : u"/d.pdf"_s, {}, {}, {}));
    return ChatMessage(id, pick(random, QStringList{u"user"_s, u"assistant"_s, u"assistant"_s}), pick(random, texts),
        pick(random, reasonings), std::nullopt, std::nullopt, false, attachments, std::nullopt, {});
}

// Runs the same random operations on both merges and compares them after each one. Every random
// value is drawn once and handed to both, so a difference can only come from the merges.
void checkLiveMerge(quint32 seed, int operations, int idCount)
{
    QRandomGenerator random(seed);
    SimpleLiveTranscript simple;
    LiveTranscript live;
    QList<QUuid> turns;
    ChunkedList<ChatMessage> history;
    ChunkedList<ChatMessage> shownSoFar;
    int serverSerial = 0;
    const auto liveID = [&] { return u"l"_s + QString::number(random.bounded(idCount)); };
    for (int step = 0; step < operations; ++step) {
        const int operation = int(random.bounded(100));
        // One time in four the turn is unknown to both sides, which must then ignore the
        // operation. Otherwise it is the newest one begun, which may already have been finished or
        // rejected.
        const QUuid turn = turns.isEmpty() || random.bounded(4) == 0 ? QUuid::createUuid() : turns.constLast();
        // The first step always begins a turn. After that, of 100 draws about 10 begin, 30 stream,
        // 15 append, 7 finish, 3 reject and 35 change the history.
        if (operation < 10 || turns.isEmpty()) {
            ChatMessage user = generatedMessage(random, liveID());
            user.role = u"user"_s;
            const QUuid id = live.begin(user);
            simple.begin(user, id);
            turns.append(id);
        } else if (operation < 40) {
            const ChatMessage message = generatedMessage(random, liveID());
            live.stream(message, turn);
            simple.stream(message, turn);
        } else if (operation < 55) {
            const ChatMessage message = generatedMessage(random, liveID());
            live.append(message, turn);
            simple.append(message, turn);
        } else if (operation < 62) {
            std::optional<ChatMessage> reply;
            if (random.bounded(2))
                reply = generatedMessage(random, liveID());
            live.finish(turn, reply);
            simple.finish(turn, reply);
        } else if (operation < 65) {
            live.reject(turn);
            simple.reject(turn);
        } else {
            // The server's copy grows by copies of what shows (under server ids or the shown
            // ones), by other messages, and at times loses or reorders some. A first read puts
            // pages of older messages before it, and a later one reads its newest ones again; both
            // share the chunks of what they keep.
            const int change = int(random.bounded(13));
            // Of the 13 values, 0 to 4 copy a shown message, 5 to 7 add an unrelated one, 8 and 9
            // remove one, 10 puts a page in front, and 11 and 12 replace the newest messages with
            // a page.
            if (change >= 10) {
                ChunkedList<ChatMessage> page;
                for (int i = int(random.bounded(4)) + 1; i > 0; --i) {
                    ChatMessage message = generatedMessage(random, u"p"_s + QString::number(serverSerial++));
                    if (random.bounded(4) == 0 && !shownSoFar.isEmpty())
                        message = pick(random, shownSoFar.toList());
                    page.append(message);
                }
                if (change == 10 || history.isEmpty()) {
                    history.prepend(page);
                } else {
                    // Between none and four messages are read again, fewer when the history is
                    // shorter. From 6 messages with 2 chosen, the first 4 stay and the page
                    // follows them.
                    const qsizetype newest = random.bounded(int(std::min<qsizetype>(history.size(), 4)) + 1);
                    history = history.first(history.size() - newest) + page;
                }
            } else if (change < 5 && !shownSoFar.isEmpty()) {
                ChatMessage copy = shownSoFar.at(random.bounded(int(shownSoFar.size())));
                // Two copies in three get a server id; the others keep the id they were shown
                // under. The cuts below make the server's text a prefix, possibly empty, and drop
                // its reasoning, which calls on the live text and the fallbacks.
                if (random.bounded(3))
                    copy.id = u"s"_s + QString::number(random.bounded(idCount * 2));
                if (random.bounded(4) == 0)
                    copy.content = copy.content.left(int(random.bounded(int(copy.content.size()) + 1)));
                if (random.bounded(3) == 0)
                    copy.reasoning.clear();
                history.append(copy);
            } else if (change < 8) {
                history.append(generatedMessage(random, u"s"_s + QString::number(random.bounded(idCount * 2))));
            } else if (!history.isEmpty()) {
                const qsizetype removed = random.bounded(int(history.size()));
                history.replace(removed, removed + 1, {});
            }
            live.update(history);
            simple.update(history.toList());
        }
        QCOMPARE(live.messages().toList(), simple.messages());
        // What an operation says it left as it was, at the start and at the end, is.
        const qsizetype from = live.changedFrom();
        const qsizetype atEnd = live.unchangedAtEnd();
        // The claims are checked for being true, not for being as large as they could be: zero for
        // both would pass.
        QVERIFY(from <= live.messages().size());
        QVERIFY(from + atEnd <= live.messages().size());
        // The kept start and end must not overlap in the old list either. From 2 to 3 messages, a
        // start of 2 and an end of 1 would fit the new list but count one old message twice.
        QVERIFY(from + atEnd <= shownSoFar.size());
        QCOMPARE(live.messages().first(from).toList(), shownSoFar.first(std::min(from, shownSoFar.size())).toList());
        QCOMPARE(live.messages().last(atEnd).toList(), shownSoFar.last(std::min(atEnd, shownSoFar.size())).toList());
        // The claims are relative to the last clearing, so this and the copy below must go
        // together, or the next step would compare against the wrong list.
        live.clearChanges();
        shownSoFar = live.messages();
        // Covers all turns begun so far, so a turn that one side drops too early or keeps too long
        // shows up even when the messages agree.
        for (const QUuid &id : std::as_const(turns))
            QCOMPARE(live.isLive(id), simple.isLive(id));
    }
}

// A chat of turns with tool calls and results whose call ids repeat across turns, hidden
// messages, background notices, hand-offs, reasoning and think blocks.
ChatMessage generatedChatMessage(QRandomGenerator &random, int serial)
{
    // Two times in three the id is the new serial; otherwise it is drawn from 0 up to that serial
    // and so may repeat an earlier message's id.
    const QString id = u"m"_s + QString::number(random.bounded(3) ? serial : int(random.bounded(serial + 1)));
    const QStringList callIDs{u"c1"_s, u"c2"_s, u"c3"_s, u"c4"_s};
    switch (random.bounded(12)) {
    case 0:
    case 1:
        return ChatMessage(id, u"user"_s, pick(random, QStringList{u"q"_s, u"r"_s}), {}, std::nullopt, std::nullopt,
            false, {}, random.bounded(8) == 0 ? std::optional<QString>(u"hidden"_s) : std::nullopt, {});
    case 2:
    case 3: {
        JSONArray calls;
        // Yields none to two calls, so the array can be empty. The arguments are an object, text
        // that does not parse, or an array, to cover more than the well-formed case.
        for (int i = int(random.bounded(3)); i > 0; --i) {
            const QString arguments = pick(random, QStringList{u"{\"a\":1}"_s, u"not json"_s, u"[2]"_s});
            calls.append(JSONObject{{u"id"_s, pick(random, callIDs)},
                {u"function"_s, JSONObject{{u"name"_s, u"ls"_s}, {u"arguments"_s, arguments}}}});
        }
        return ChatMessage(id, u"assistant"_s, pick(random, QStringList{u""_s, u"<think>t</think>x"_s, u"y"_s}),
            pick(random, QStringList{u""_s, u"why"_s}), std::nullopt, std::nullopt, false, {}, std::nullopt, calls);
    }
    case 4:
    case 5:
    case 6:
        // The call id is drawn without looking at the calls made, so a result may come before its
        // call, answer one already answered, or have none at all.
        return ChatMessage(id, u"tool"_s, u"out"_s + QString::number(random.bounded(2)), {},
            random.bounded(2) ? std::optional<QString>(u"ls"_s) : std::nullopt, pick(random, callIDs),
            random.bounded(4) == 0, {}, std::nullopt, {});
    case 7:
        return ChatMessage(id, u"system"_s,
            u"[IMPORTANT: Background process bg_1 finished (exit code 0).\nCommand: make\nOutput:\nok\n]"_s, {},
            std::nullopt, std::nullopt, false, {}, std::nullopt, {});
    case 8:
        return ChatMessage(id, u"assistant"_s, u"Message from Scout (@scout): done"_s, {}, std::nullopt, std::nullopt,
            false, {}, std::nullopt, {});
    case 9:
        return ChatMessage(
            id, u"reasoning"_s, u"thinking"_s, u"more"_s, std::nullopt, std::nullopt, false, {}, std::nullopt, {});
    default:
        return ChatMessage(id, u"assistant"_s, pick(random, QStringList{u"done"_s, u"ok"_s}), {}, std::nullopt,
            std::nullopt, false, {}, std::nullopt, {});
    }
}

// Live tools for up to two messages of the chat, with possibly empty lists. Call ids run from "c0"
// to "c4" while the chat uses "c1" to "c4", so some match a call, "c0" never does, and some tools
// have none.
ChatTurn::LiveTools generatedLiveTools(QRandomGenerator &random, const QList<ChatMessage> &messages)
{
    ChatTurn::LiveTools tools;
    for (int i = int(random.bounded(3)); i > 0 && !messages.isEmpty(); --i) {
        QList<ToolActivity> list;
        for (int j = int(random.bounded(3)); j > 0; --j) {
            list.append(ToolActivity(u"L"_s + QString::number(random.bounded(3)),
                random.bounded(2) ? std::optional<QString>(u"c"_s + QString::number(random.bounded(5))) : std::nullopt,
                pick(random, QStringList{u"ls"_s, u"message_agent"_s}), u"p"_s, std::nullopt, random.bounded(2) == 0,
                false, JSONValue()));
        }
        tools.insert(pick(random, messages).id, list);
    }
    return tools;
}

} // namespace

class IncrementalTranscriptTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds the data for a test by the _data suffix, so the two names must change
    // together.
    void liveMergeAsRebuilt_data();
    void liveMergeAsRebuilt();
    void projectionAsRegrouped();
};

void IncrementalTranscriptTest::liveMergeAsRebuilt_data()
{
    QTest::addColumn<int>("rounds");
    QTest::addColumn<int>("operations");
    QTest::addColumn<int>("idCount");
    // Few ids: live and server messages collide all the time, as in a hostile stream.
    QTest::newRow("colliding ids") << 120 << 60 << 3;
    // Here live ids run from "l0" to "l39" and server ids from "s0" to "s79", so most operations
    // meet a new id.
    QTest::newRow("ordinary ids") << 80 << 60 << 40;
    QTest::newRow("long runs") << 4 << 600 << 12;
}

void IncrementalTranscriptTest::liveMergeAsRebuilt()
{
    QFETCH(int, rounds);
    QFETCH(int, operations);
    QFETCH(int, idCount);
    for (int round = 0; round < rounds; ++round) {
        // The seed is the round plus one and nothing else, so a failure in round 7 can be run
        // again alone with seed 8.
        checkLiveMerge(quint32(round + 1), operations, idCount);
        // A failed QCOMPARE or QVERIFY returns only from the helper it stands in, so the loop has
        // to ask and stop by itself.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(u"round %1"_s.arg(round)));
    }
}

// Feeds one projection a series of edits and compares its turns and rows with a full regrouping
// after each.
void IncrementalTranscriptTest::projectionAsRegrouped()
{
    // One generator serves all rounds, so a round depends on the draws of those before it and
    // cannot be repeated alone.
    QRandomGenerator random(43);
    for (int round = 0; round < 150; ++round) {
        TranscriptProjection projection;
        QList<ChatMessage> messages;
        ChatTurn::LiveTools liveTools;
        QList<ChatTurn> turns;
        QList<ChatRow> rows;
        int serial = 0;
        for (int step = 0; step < 40; ++step) {
            // Mostly the end changes, as while a reply streams; at times an earlier message, at
            // times messages in the middle, the end staying (a history read before live turns),
            // and at times messages come before all others (an older page of the history).
            qsizetype unchanged = messages.size();
            // Of 10 messages, the first 6 to 9 stay.
            if (!messages.isEmpty() && random.bounded(3) == 0)
                unchanged = messages.size() - 1 - random.bounded(int(std::min<qsizetype>(messages.size(), 4)));
            if (!messages.isEmpty() && random.bounded(10) == 0)
                unchanged = random.bounded(int(messages.size()));
            qsizetype unchangedAtEnd = 0;
            // Bounded by what follows the unchanged start, so the two kept parts never overlap:
            // with 10 messages and 6 kept at the start, at most 4 are kept at the end.
            if (unchanged < messages.size() && random.bounded(3) == 0)
                unchangedAtEnd = random.bounded(int(messages.size() - unchanged) + 1);
            // A page of older messages: everything stays, after it.
            if (random.bounded(6) == 0) {
                unchanged = 0;
                unchangedAtEnd = messages.size();
            }
            // Has to be taken before the resize, which cuts these messages off.
            const QList<ChatMessage> end = messages.sliced(messages.size() - unchangedAtEnd);
            messages.resize(unchanged);
            // May add nothing, so some steps only remove messages and some leave the chat exactly
            // as it was.
            for (int i = int(random.bounded(4)); i > 0; --i)
                messages.append(generatedChatMessage(random, serial++));
            messages.append(end);
            if (random.bounded(3) == 0)
                liveTools = generatedLiveTools(random, messages);
            // Saying less than what stayed at the end is allowed too.
            if (unchangedAtEnd > 0 && random.bounded(4) == 0)
                unchangedAtEnd = random.bounded(int(unchangedAtEnd));
            // Both counts describe the list given to the previous update, so the projection must
            // see every step. Live tools may change for messages inside the kept parts as well.
            const TranscriptProjection::Changes changes
                = projection.update(messages, unchanged, liveTools, unchangedAtEnd);
            const QList<ChatTurn> expectedTurns = ChatTurn::group(messages, liveTools);
            const QList<ChatRow> expectedRows = ChatRow::project(expectedTurns);
            QCOMPARE(projection.turns(), expectedTurns);
            QCOMPARE(projection.rows(), expectedRows);
            // The flags must be exact both ways: a missed change and a change reported where the
            // result is equal both fail. The first step compares against empty lists, as the
            // projection starts out empty.
            QCOMPARE(changes.turns, expectedTurns != turns);
            QCOMPARE(changes.rows, expectedRows != rows);
            turns = expectedTurns;
            rows = expectedRows;
        }
    }
}

// Runs with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(IncrementalTranscriptTest)
#include "tst_incrementaltranscript.moc"
