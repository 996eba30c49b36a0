// The chat list's values: one list of every bot's chats, searched and in the lists' order.
#include "lists/ChatListSnapshot.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The time is in seconds since the epoch, so small numbers are enough to set the order. A title or
// preview left out stays empty.
VoderiSession session(const QString &id, qint64 updatedAt, const QString &title = {}, const QString &preview = {})
{
    VoderiSession session;
    session.id = id;
    session.title = title;
    session.preview = preview;
    session.updatedAt = QDateTime::fromSecsSinceEpoch(updatedAt, Qt::UTC);
    return session;
}

ChatListSnapshot snapshot(const QString &profileID, const QString &name, QList<VoderiSession> sessions)
{
    return ChatListSnapshot{AgentProfile(profileID, name, std::nullopt), std::move(sessions), false};
}

// Writes each chat as "bot/session" in list order, so one comparison checks both which chats were
// kept and how they are sorted.
QStringList ids(const QList<OwnedChat> &chats)
{
    QStringList ids;
    for (const OwnedChat &chat : chats)
        ids.append(chat.profileID + u'/' + chat.session.id);
    return ids;
}

// Two bots whose chats interleave in time, two of them at the same instant.
QList<ChatListSnapshot> twoBots()
{
    // The search rows depend on details here: c2 and w1 share the time 300, the name "Coder  Bot"
    // has two spaces, and c0 has neither title nor preview.
    return {
        snapshot(u"writer"_s, u"Writer"_s,
            {session(u"w1"_s, 300, u"Holiday plans"_s, u"Pack the Tent"_s), session(u"w2"_s, 100, u"Groceries"_s)}),
        snapshot(u"coder"_s, u"Coder  Bot"_s,
            {session(u"c2"_s, 300, u"Fix the tent pole"_s), session(u"c1"_s, 200, u"Tests"_s, u"all green"_s),
                session(u"c0"_s, 0)}),
    };
}

} // namespace

class ChatListValuesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void identity()
    {
        const OwnedChat chat{u"coder"_s, session(u"s1"_s, 10, u"Old"_s)};
        // The null character keeps the two parts apart. Simply joined, bot "a" with session "bc"
        // and bot "ab" with session "c" would share one identity.
        QCOMPARE(chat.id(), u"coder"_s + QChar(u'\0') + u"s1"_s);
        QCOMPARE(chat.id(), OwnedChat::id(u"coder"_s, u"s1"_s));
        // Renamed: the same identity, another value.
        OwnedChat renamed = chat;
        renamed.session.title = u"New"_s;
        QCOMPARE(renamed.id(), chat.id());
        // Equality also covers the session's title, so a renamed chat can be told from its old
        // value while its identity stays.
        QVERIFY(!(renamed == chat));
        // One session id under two bots: two identities.
        QVERIFY((OwnedChat{u"writer"_s, chat.session}.id() != chat.id()));
    }

    void search_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        // c2 and w1 tie at 300 and "coder" sorts before "writer"; then come c1 at 200, w2 at 100
        // and c0 at 0.
        QTest::newRow("empty keeps all, newest first, ties by bot then session")
            << QString() << QStringList{u"coder/c2"_s, u"writer/w1"_s, u"coder/c1"_s, u"writer/w2"_s, u"coder/c0"_s};
        // c2 matches by its title, w1 by its preview "Pack the Tent".
        QTest::newRow("title in other case") << u"TENT"_s << QStringList{u"coder/c2"_s, u"writer/w1"_s};
        QTest::newRow("preview") << u"Green"_s << QStringList{u"coder/c1"_s};
        QTest::newRow("bot name keeps all its chats") << u"writer"_s << QStringList{u"writer/w1"_s, u"writer/w2"_s};
        // The search text is not trimmed. Only the name "Coder  Bot" contains two spaces, and a
        // match on the name keeps even c0, which has no text of its own.
        QTest::newRow("two spaces are a filter like any other")
            << u"  "_s << QStringList{u"coder/c2"_s, u"coder/c1"_s, u"coder/c0"_s};
        // w2 drops out: neither "Groceries" nor "Writer" contains a space, and it has no preview.
        QTest::newRow("one space") << u" "_s
                                   << QStringList{u"coder/c2"_s, u"writer/w1"_s, u"coder/c1"_s, u"coder/c0"_s};
        QTest::newRow("no match") << u"zebra"_s << QStringList();
    }

    void search()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        QCOMPARE(ids(ChatListSnapshot::ownedChats(twoBots(), search)), expected);
    }

    void composedAndDecomposedTextMatch()
    {
        const QList<ChatListSnapshot> snapshots{
            snapshot(u"b"_s, u"Bot"_s, {session(u"s1"_s, 1, u"Caf\u00e9 notes"_s), session(u"s2"_s, 2, u"Cafe"_s)})};
        // The title holds é as one code point, the search as E plus a combining accent; they match
        // only once both are in the same form and case.
        QCOMPARE(ids(ChatListSnapshot::ownedChats(snapshots, u"CAFE\u0301"_s)), QStringList{u"b/s1"_s});
        // Accents count.
        QCOMPARE(ids(ChatListSnapshot::ownedChats(snapshots, u"cafe"_s)), QStringList{u"b/s2"_s});
    }

    void orderOfEqualTimes()
    {
        // Code-point order: U+FF21 (fullwidth A) comes before U+1F600, which UTF-16 puts first.
        const QList<ChatListSnapshot> snapshots{
            snapshot(u"\U0001F600"_s, u"Smile"_s, {session(u"x"_s, 5)}),
            snapshot(u"\uFF21"_s, u"Wide"_s, {session(u"x"_s, 5)}),
            snapshot(u"a"_s, u"A"_s, {session(u"s10"_s, 5), session(u"s1"_s, 5), session(u"s1"_s, 5)}),
        };
        // All times are 5, so the bot id decides, then the session id. In UTF-16, U+1F600 starts
        // with the unit D83D, which is below FF21; comparing QStrings directly would swap the last
        // two bots.
        const QList<OwnedChat> chats = ChatListSnapshot::ownedChats(snapshots, {});
        QCOMPARE(ids(chats), (QStringList{u"a/s1"_s, u"a/s1"_s, u"a/s10"_s, u"\uFF21/x"_s, u"\U0001F600/x"_s}));
        // A session listed twice gives two equal entries, neither before the other.
        QCOMPARE(chats[0], chats[1]);
        // Sorting needs a strict order, in which equal entries do not come before each other.
        QVERIFY(!OwnedChat::isOrderedBefore(chats[0], chats[1]));
        QVERIFY(!OwnedChat::isOrderedBefore(chats[1], chats[0]));
    }

    void emptyInputs()
    {
        QVERIFY(ChatListSnapshot::ownedChats({}, {}).isEmpty());
        // The search matches the bot's name, but a bot without chats still adds no entry.
        QVERIFY(ChatListSnapshot::ownedChats({snapshot(u"a"_s, u"A"_s, {})}, u"A"_s).isEmpty());
    }
};

QTEST_GUILESS_MAIN(ChatListValuesTest)
#include "tst_chatlistvalues.moc"
