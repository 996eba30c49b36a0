/*
 * Checks how AvatarSyncState merges locally chosen bot icons with a server's copies, and how it is
 * written to and read from JSON. The table tests turn a short text into a state, copy it, run one
 * operation on the copy and turn the result back into text, so a row reads as before and after.
 * That text leaves out change ids, so a second check compares the ids to tell a replaced change
 * from a kept one. The remaining tests cover several bots at once, binding to an account, the key
 * order of the stored record and records that must be refused.
 */
#include "companion/AvatarSyncState.h"

#include "errors/JsonError.h"
#include "text/UuidText.h"

#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Every table is about the one bot "k"; its state is written as space-separated parts in this
// order: "value=a" (shown appearance), "rev=5" (known revision), "pending=b@5" (queued change of
// appearance b based on revision 5), "conflict=c@7" (the companion's copy), "legacy". An
// appearance is named by its symbol; "initial" is BotAppearance::initial("k").
const QString bot = u"k"_s;

// Colour, style and chick are fixed, so two named looks differ in their symbol alone and nameOf()
// can name a look by it. Only "initial" leaves that pattern: it is the default that a conflict
// holds when the server's copy is gone.
BotAppearance look(const QString &name)
{
    if (name == u"initial")
        return BotAppearance::initial(bot);
    return BotAppearance(name, u"green"_s, std::nullopt, BotIconStyle::symbol, ChickAvatar::classic);
}

// Compares the whole appearance with the default before falling back to the symbol, so a look that
// merely shares the default's symbol is not printed as "initial".
QString nameOf(const BotAppearance &appearance)
{
    return appearance == BotAppearance::initial(bot) ? u"initial"_s : appearance.symbol;
}

// "b@5": appearance b at revision 5.
RemoteAvatar remote(const QString &text)
{
    // A missing part reads as an empty string and toLongLong() makes that 0, so "b" without a
    // revision means the same as "b@0".
    const QStringList parts = text.split(u'@');
    return RemoteAvatar{parts.value(1).toLongLong(), look(parts.value(0))};
}

// Goes through the reader of the stored record, so a row can set up a combination directly instead
// of reaching it by a run of operations. Each call gives a pending change a random id: two states
// built from the same text differ there, and a test that compares ids has to build once and copy.
AvatarSyncState stateOf(const QString &description)
{
    JSONObject values, revisions, pending, conflicts;
    JSONArray legacy;
    for (const QString &part : description.split(u' ', Qt::SkipEmptyParts)) {
        // Takes all that follows the first equals sign: "pending=b@5" gives "b@5", which remote()
        // splits into look b and revision 5. For "legacy" it is empty and not used.
        const QString setting = part.section(u'=', 1);
        if (part.startsWith(u"value="))
            values.insert(bot, look(setting).toJson());
        else if (part.startsWith(u"rev="))
            revisions.insert(bot, setting.toLongLong());
        else if (part.startsWith(u"pending="))
            pending.insert(bot,
                AvatarMutation(QUuid::createUuid(), remote(setting).revision, remote(setting).appearance).toJson());
        else if (part.startsWith(u"conflict="))
            conflicts.insert(bot, remote(setting).toJson());
        else if (part == u"legacy")
            legacy.append(bot);
    }
    // The five members are written even when they are empty; a record without "legacy", for one,
    // is refused. The scope is left out, so the state starts unbound.
    return AvatarSyncState::fromJson(JSONObject{{u"values"_s, values}, {u"revisions"_s, revisions},
        {u"pending"_s, pending}, {u"conflicts"_s, conflicts}, {u"legacy"_s, legacy}});
}

// The inverse of stateOf() for the one bot. The parts come out in a fixed order and are compared
// as plain text, so an expected text in a table must keep the order value, rev, pending, conflict,
// legacy with single spaces. Change ids, the scope and other bots do not appear in it.
QString describe(const AvatarSyncState &state)
{
    QStringList parts;
    if (state.values().contains(bot))
        parts << u"value="_s + nameOf(state.values()[bot]);
    if (state.revisions().contains(bot))
        parts << u"rev=%1"_s.arg(state.revisions()[bot]);
    if (const auto change = state.pending().constFind(bot); change != state.pending().cend())
        parts << u"pending=%1@%2"_s.arg(nameOf(change->appearance())).arg(change->expectedRevision());
    if (state.conflicts().contains(bot))
        parts
            << u"conflict=%1@%2"_s.arg(nameOf(state.conflicts()[bot].appearance)).arg(state.conflicts()[bot].revision);
    // Legacy icons are looked up in the written record, where they are a list of bot ids.
    if (state.toJson()[u"legacy"].array().contains(JSONValue(bot)))
        parts << u"legacy"_s;
    return parts.join(u' ');
}

std::optional<QUuid> pendingID(const AvatarSyncState &state)
{
    const auto change = state.pending().constFind(bot);
    return change == state.pending().cend() ? std::nullopt : std::optional(change->id());
}

// Whether the bot's queued change is a new one (a fresh id) rather than the one before.
bool queuedAnew(const AvatarSyncState &before, const AvatarSyncState &after)
{
    // No queued change counts as no id. So a change that appears where there was none is new,
    // while one that disappears is not, and a change rebuilt with the same look and base still
    // counts as new because its id differs.
    return pendingID(after) && pendingID(after) != pendingID(before);
}

void addStateColumns()
{
    // Qt Test matches the values streamed into a row to the columns by position and type. These
    // three come first, so a row gives before, after and newChange ahead of the table's own
    // values.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("newChange");
}

} // namespace

// The synchronisation state of bot icons: one table per operation, then the multi-bot rules and
// the stored record.
class AvatarSyncStateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds the tests by their private slots. A slot ending in _data is not a test itself:
    // it runs before the slot of the same name without the ending and fills its rows.
    void save_data();
    void save();
    void reconcile_data();
    void reconcile();
    void acknowledge_data();
    void acknowledge();
    void resolveConflicts_data();
    void resolveConflicts();
    void bind_data();
    void bind();
    void reconcileTreatsEveryBotByItself();
    void legacyInitialiser();
    void storedRecord();
    void storedRecordOfKeysFromEveryPlane();
    void storedRecordFailures_data();
    void storedRecordFailures();
};

// Without a given base the change is based on the known revision, or on 0 if there is none: rev=5
// gives b@5, an unknown bot gives b@0. Saving alters the shown value and the queue and ends a
// legacy mark, but leaves the known revision and a conflict as they were.
void AvatarSyncStateTest::save_data()
{
    addStateColumns();
    QTest::addColumn<qint64>("base");
    // Stands for "no base" because the column holds a plain number; save() turns a negative value
    // into nullopt.
    const qint64 none = -1;
    QTest::newRow("unknown bot, no base") << ""
                                          << "value=b pending=b@0" << true << none;
    QTest::newRow("known revision, no base") << "value=a rev=5"
                                             << "value=b rev=5 pending=b@5" << true << none;
    QTest::newRow("given base wins") << "value=a rev=5"
                                     << "value=b rev=5 pending=b@3" << true << qint64(3);
    // The queued change is replaced, not edited: b@5 must come with a fresh id, so that it can be
    // told apart from the a@5 before it.
    QTest::newRow("replaces a queued change") << "value=a rev=5 pending=a@5"
                                              << "value=b rev=5 pending=b@5" << true << none;
    QTest::newRow("keeps the conflict") << "value=a rev=5 pending=a@5 conflict=c@7"
                                        << "value=b rev=5 pending=b@5 conflict=c@7" << true << none;
    QTest::newRow("ends legacy") << "value=a legacy"
                                 << "value=b pending=b@0" << true << none;
}

void AvatarSyncStateTest::save()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, newChange);
    QFETCH(qint64, base);
    const AvatarSyncState original = stateOf(before);
    // The operation runs on a copy, since queuedAnew() needs the id from before it.
    AvatarSyncState state = original;
    state.save(look(u"b"_s), bot, base < 0 ? std::nullopt : std::optional(base));
    QCOMPARE(describe(state), after);
    QCOMPARE(queuedAnew(original, state), newChange);
}

// Without a queued change the server's copy is taken over, and a bot missing on the server stays
// as it is, except that a legacy icon is queued at base 0. With a queued change the shown value
// never gives way to a different look: the outcome is a settled change, a conflict or no change at
// all.
void AvatarSyncStateTest::reconcile_data()
{
    addStateColumns();
    QTest::addColumn<QString>("remote");
    QTest::newRow("legacy, on the server") << "value=a legacy"
                                           << "value=b rev=4" << false << "b@4";
    QTest::newRow("legacy, not on the server") << "value=a legacy"
                                               << "value=a pending=a@0" << true << "";
    // The same look on both sides settles the change whatever the revisions are: b queued on 2 and
    // b@9 on the server leave rev=9 and an empty queue. The next row shows that a standing
    // conflict goes with it.
    QTest::newRow("server has the queued appearance") << "value=b rev=2 pending=b@2"
                                                      << "value=b rev=9" << false << "b@9";
    QTest::newRow("conflicted, server now has the queued appearance") << "value=b rev=2 pending=b@2 conflict=c@3"
                                                                      << "value=b rev=9" << false << "b@9";
    // A conflict takes both a different look and a revision other than the base, here c@3 against
    // b based on 2. The known revision stays at 2 until the conflict is resolved.
    QTest::newRow("server moved on") << "value=b rev=2 pending=b@2"
                                     << "value=b rev=2 pending=b@2 conflict=c@3" << false << "c@3";
    QTest::newRow("conflict replaced") << "value=b rev=2 pending=b@2 conflict=c@3"
                                       << "value=b rev=2 pending=b@2 conflict=d@4" << false << "d@4";
    // The server's a@2 differs from the queued b but has the very revision that b is based on.
    // Nothing has happened there since the edit, so the change just goes on waiting.
    QTest::newRow("server at the change's base") << "value=b rev=2 pending=b@2"
                                                 << "value=b rev=2 pending=b@2" << false << "a@2";
    // Seeing the base copy again does not withdraw a conflict that was already recorded.
    QTest::newRow("conflict stays at the change's base") << "value=b rev=2 pending=b@2 conflict=c@3"
                                                         << "value=b rev=2 pending=b@2 conflict=c@3" << false << "a@2";
    // A base of 2 means that the server once had a copy, so its absence is a conflict, recorded as
    // the default look at revision 0. The next row has base 0, where there was never a copy to
    // lose and the absence is expected.
    QTest::newRow("server lost the base copy") << "value=b rev=2 pending=b@2"
                                               << "value=b rev=2 pending=b@2 conflict=initial@0" << false << "";
    QTest::newRow("new avatar waits for its upload") << "value=b pending=b@0"
                                                     << "value=b pending=b@0" << false << "";
    QTest::newRow("synced, server copy wins") << "value=a rev=2"
                                              << "value=c rev=3" << false << "c@3";
    QTest::newRow("synced, not on the server") << "value=a rev=2"
                                               << "value=a rev=2" << false << "";
    QTest::newRow("only on the server") << ""
                                        << "value=c rev=3" << false << "c@3";
    QTest::newRow("nothing anywhere") << ""
                                      << "" << false << "";
}

void AvatarSyncStateTest::reconcile()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, newChange);
    QFETCH(QString, remote);
    const AvatarSyncState original = stateOf(before);
    AvatarSyncState state = original;
    QMap<QString, RemoteAvatar> collection;
    // An empty text means that the server has no copy, so the collection stays empty rather than
    // holding a nameless look at revision 0. The leading colons are needed because the fetched
    // variable hides the function of the same name.
    if (!remote.isEmpty())
        collection.insert(bot, ::remote(remote));
    state.reconcile(collection);
    QCOMPARE(describe(state), after);
    QCOMPARE(queuedAnew(original, state), newChange);
}

// The answer's revision becomes the known one in each row. What happens to the queue depends on
// whether the sent change is still the queued one, and if not, on whether both share a base.
void AvatarSyncStateTest::acknowledge_data()
{
    addStateColumns();
    // "queued": the change that is still queued was sent; otherwise another change ("x@5").
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("answer");
    QTest::newRow("the queued change") << "value=b rev=5 pending=b@5"
                                       << "value=b rev=6" << false << "queued"
                                       << "b@6";
    QTest::newRow("the queued change, conflicted") << "value=b rev=5 pending=b@5 conflict=c@7"
                                                   << "value=b rev=6" << false << "queued"
                                                   << "b@6";
    // c was queued on revision 5 while b@5 was being sent. The answer b@6 makes 6 the server's
    // revision, so c must move from base 5 to 6, under a new id, or it would conflict with the
    // device's own upload. The shown value stays c.
    QTest::newRow("a newer change on the same base") << "value=c rev=5 pending=c@5"
                                                     << "value=c rev=6 pending=c@6" << true << "b@5"
                                                     << "b@6";
    // The queued base 7 is not the sent change's base 5, so the queued change keeps both its base
    // and its id.
    QTest::newRow("a newer change on another base") << "value=c rev=5 pending=c@7"
                                                    << "value=c rev=6 pending=c@7" << false << "b@5"
                                                    << "b@6";
    // Only the revision is taken from the answer; the shown value stays a although the answer
    // carries b.
    QTest::newRow("nothing queued") << "value=a rev=3"
                                    << "value=a rev=6" << false << "b@5"
                                    << "b@6";
}

void AvatarSyncStateTest::acknowledge()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, newChange);
    QFETCH(QString, sent);
    QFETCH(QString, answer);
    const AvatarSyncState original = stateOf(before);
    AvatarSyncState state = original;
    // For "queued" the mutation has to be the one in the state, id included, as a rebuilt one
    // would have another id. Reading it needs an entry, so such a row must have a pending part.
    const AvatarMutation mutation = sent == u"queued"
        ? original.pending().constFind(bot).value()
        : AvatarMutation(QUuid::createUuid(), remote(sent).revision, remote(sent).appearance);
    state.acknowledge(remote(answer), bot, mutation);
    QCOMPARE(describe(state), after);
    QCOMPARE(queuedAnew(original, state), newChange);
}

// Taking the server's copy moves the conflict's look and revision into the state and empties the
// queue: c@7 gives value=c rev=7. Keeping the local icon bases it on the conflict's revision
// instead, b@5 to b@7 with a new id, so that it no longer counts as outdated. Without a conflict
// neither choice changes anything.
void AvatarSyncStateTest::resolveConflicts_data()
{
    addStateColumns();
    QTest::addColumn<bool>("keepLocal");
    QTest::newRow("use the server's copy") << "value=b rev=5 pending=b@5 conflict=c@7"
                                           << "value=c rev=7" << false << false;
    QTest::newRow("use the server's copy, no conflict") << "value=b rev=5 pending=b@5"
                                                        << "value=b rev=5 pending=b@5" << false << false;
    // Accepting a lost copy shows the default look and records revision 0, rather than removing
    // the bot's entries.
    QTest::newRow("use the server's lost copy") << "value=b rev=5 pending=b@5 conflict=initial@0"
                                                << "value=initial rev=0" << false << false;
    QTest::newRow("keep the local icon") << "value=b rev=5 pending=b@5 conflict=c@7"
                                         << "value=b rev=7 pending=b@7" << true << true;
    QTest::newRow("keep the local icon, no conflict") << "value=b rev=5 pending=b@5"
                                                      << "value=b rev=5 pending=b@5" << false << true;
    // With no local icon there is nothing to queue. The conflict is still dropped, and the
    // revision stays 5 instead of moving to the conflict's 7.
    QTest::newRow("keep the local icon, none shown") << "rev=5 conflict=c@7"
                                                     << "rev=5" << false << true;
}

void AvatarSyncStateTest::resolveConflicts()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, newChange);
    QFETCH(bool, keepLocal);
    const AvatarSyncState original = stateOf(before);
    AvatarSyncState state = original;
    if (keepLocal)
        state.keepLocal(bot);
    else
        state.useServer(bot);
    QCOMPARE(describe(state), after);
    QCOMPARE(queuedAnew(original, state), newChange);
}

// Server ids are compared as UUID values, so the case of their text does not matter. Account names
// are compared exactly: "Acct" is another account than "acct".
void AvatarSyncStateTest::bind_data()
{
    QTest::addColumn<QString>("secondServer");
    QTest::addColumn<QString>("secondAccount");
    QTest::addColumn<bool>("kept");
    const QString server = u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s;
    QTest::newRow("same account") << server << "acct" << true;
    QTest::newRow("same server id in lower case") << server.toLower() << "acct" << true;
    QTest::newRow("another account") << server << "acct2" << false;
    QTest::newRow("account differing in case") << server << "Acct" << false;
    QTest::newRow("another server") << "11111111-2222-3333-4444-555555555555"
                                    << "acct" << false;
}

void AvatarSyncStateTest::bind()
{
    QFETCH(QString, secondServer);
    QFETCH(QString, secondAccount);
    QFETCH(bool, kept);
    // Fills three bots in different ways. The legacy bot is missing on the server and gets queued
    // at base 0, "other" is saved on base 4 and meets d@6, which makes the one conflict, and
    // "third" comes from the server alone. Each of the maps that a change of account must empty
    // thus has an entry.
    AvatarSyncState state = stateOf(u"value=a legacy"_s);
    state.save(look(u"b"_s), u"other"_s, 4);
    state.reconcile({{u"third"_s, remote(u"c@2"_s)}, {u"other"_s, remote(u"d@6"_s)}});
    const QUuid server = QUuid::fromString(u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s);
    state.bind(server, u"acct"_s);
    // The first bind keeps everything, legacy icons included.
    AvatarSyncState bound = state;
    QCOMPARE(state.toJson()[u"scope"], JSONValue(u"6F9619FF-8B86-D011-B42D-00C04FC964FF:acct"_s));
    QCOMPARE(describe(state), u"value=a pending=a@0"_s);
    QCOMPARE(state.values().size(), 3);
    QCOMPARE(state.conflicts().size(), 1);

    // Binding to the same pair again must leave an equal state. Any other pair drops all icons,
    // changes and conflicts before its scope is recorded, so nothing of one account carries over
    // to the next.
    state.bind(QUuid::fromString(secondServer), secondAccount);
    if (kept) {
        QCOMPARE(state, bound);
        return;
    }
    QVERIFY(state.values().isEmpty() && state.revisions().isEmpty() && state.pending().isEmpty());
    QVERIFY(state.conflicts().isEmpty());
    QCOMPARE(state.toJson()[u"legacy"], JSONValue(JSONArray()));
    QCOMPARE(state.toJson()[u"scope"], JSONValue(uuidText(QUuid::fromString(secondServer)) + u':' + secondAccount));
}

void AvatarSyncStateTest::reconcileTreatsEveryBotByItself()
{
    // All three bots start as legacy. The first reconcile gives "legacy-matched" m at revision 3
    // and "synced" s at revision 2, and queues "legacy-kept" at base 0. The two saves then queue
    // "new" at base 0 and "synced" at its known revision 2.
    AvatarSyncState state(
        {{u"legacy-kept"_s, look(u"a"_s)}, {u"legacy-matched"_s, look(u"a"_s)}, {u"synced"_s, look(u"a"_s)}});
    state.reconcile({{u"legacy-matched"_s, remote(u"m@3"_s)}, {u"synced"_s, remote(u"s@2"_s)}});
    state.save(look(u"n"_s), u"new"_s, std::nullopt);
    state.save(look(u"q"_s), u"synced"_s, std::nullopt);
    // The companion forgets everything: only changes based on one of its copies conflict.
    state.reconcile({});
    QCOMPARE(state.values().keys(), (QStringList{u"legacy-kept"_s, u"legacy-matched"_s, u"new"_s, u"synced"_s}));
    QCOMPARE(state.revisions(), (QMap<QString, qint64>{{u"legacy-matched"_s, 3}, {u"synced"_s, 2}}));
    QCOMPARE(state.pending().keys(), (QStringList{u"legacy-kept"_s, u"new"_s, u"synced"_s}));
    QCOMPARE(state.pending()[u"legacy-kept"_s].expectedRevision(), 0);
    // Of the three queued changes only that of "synced" has a base above 0, so it alone conflicts.
    // The default look in the conflict is made from the bot's own id.
    QCOMPARE(state.conflicts(),
        (QMap<QString, RemoteAvatar>{{u"synced"_s, RemoteAvatar{0, BotAppearance::initial(u"synced")}}}));
    QCOMPARE(state.toJson()[u"legacy"], JSONValue(JSONArray()));
    QCOMPARE(state.values()[u"legacy-matched"_s], look(u"m"_s));
}

void AvatarSyncStateTest::legacyInitialiser()
{
    const AvatarSyncState state({{bot, look(u"a"_s)}});
    QCOMPARE(describe(state), u"value=a legacy"_s);
    QVERIFY(state.revisions().isEmpty() && state.pending().isEmpty() && state.conflicts().isEmpty());
    // An unbound state writes no scope member at all, not a null one.
    QVERIFY(!state.toJson().object().contains(u"scope"));
    QCOMPARE(AvatarSyncState(), AvatarSyncState::fromJson(AvatarSyncState().toJson()));
}

void AvatarSyncStateTest::storedRecord()
{
    AvatarSyncState state = stateOf(u"value=b rev=5 pending=b@5 conflict=c@7"_s);
    // The account contains the colon that also separates the two halves of the scope, and the
    // server id is given in lower case. Reading the record back must still give an equal state.
    state.bind(QUuid::fromString(u"6f9619ff-8b86-d011-b42d-00c04fc964ff"_s), u"acct:1"_s);
    state.save(look(u"x"_s), u"legacy-free"_s, std::nullopt);
    const JSONValue record = state.toJson();
    const QString id = *record[u"pending"][bot][u"id"].string();
    QCOMPARE(id, uuidText(state.pending()[bot].id()));
    // Ids are stored in upper case, whereas QUuid's own toString() writes lower case.
    QCOMPARE(id, id.toUpper());
    QCOMPARE(record[u"pending"][bot][u"expectedRevision"], JSONValue(5));
    QCOMPARE(record[u"conflicts"][bot], remote(u"c@7"_s).toJson());
    QCOMPARE(AvatarSyncState::fromJson(JSONValue::parse(record.toJson())), state);

    // A record without a scope, or with a null one, reads without one: the next bind keeps everything.
    for (const bool asNull : {false, true}) {
        JSONObject unscopedRecord = record.object();
        if (asNull)
            unscopedRecord.insert(u"scope"_s, JSONValue());
        else
            unscopedRecord.remove(u"scope");
        AvatarSyncState unscoped = AvatarSyncState::fromJson(unscopedRecord);
        // A random server and another account would empty the state if the scope from the original
        // record were still in effect.
        unscoped.bind(QUuid::createUuid(), u"other"_s);
        QCOMPARE(unscoped.values(), state.values());
    }
}

void AvatarSyncStateTest::storedRecordOfKeysFromEveryPlane()
{
    // Bot ids whose UTF-16 order differs from their code-point order: private-use characters just
    // below U+FFFF and characters above it, as a server may send them.
    QList<JSONObject::Member> values;
    QList<JSONObject::Member> revisions;
    QList<QList<uint>> codePoints;
    // Makes 800 distinct keys, two for each number. U+1F600 is stored as the surrogates D83D DE00,
    // and D83D is below E000, so comparing QStrings puts it before U+E000 while code points put it
    // after. Any key order taken straight from a QMap of QStrings would show up here.
    for (int i = 0; i < 400; ++i) {
        for (const char32_t first : {char32_t(0xE000 + i), char32_t(0x1F600 + i)}) {
            const QString key = QString::fromUcs4(&first, 1) + QString::number(i);
            values.append({key, look(u"a"_s).toJson()});
            revisions.append({key, i});
            codePoints.append(key.toUcs4());
        }
    }
    const AvatarSyncState state = AvatarSyncState::fromJson(
        JSONObject{{u"values"_s, JSONObject::fromMembers(values)}, {u"revisions"_s, JSONObject::fromMembers(revisions)},
            {u"pending"_s, JSONObject()}, {u"conflicts"_s, JSONObject()}, {u"legacy"_s, JSONArray()}});
    QCOMPARE(state.values().size(), codePoints.size());

    const JSONValue record = state.toJson();
    // Lists of code points compare element by element, which gives the order that both written
    // objects must follow.
    std::sort(codePoints.begin(), codePoints.end());
    for (const QString &part : {u"values"_s, u"revisions"_s}) {
        QList<QList<uint>> written;
        for (const JSONObject::Member &member : record[part].object())
            written.append(member.key.toUcs4());
        QCOMPARE(written, codePoints);
    }
    QCOMPARE(AvatarSyncState::fromJson(JSONValue::parse(record.toJson())), state);
}

void AvatarSyncStateTest::storedRecordFailures_data()
{
    QTest::addColumn<QByteArray>("record");
    // The shortest appearance that reads without error, so that the rows using it fail for the
    // reason in their name and not because of the icon.
    const QByteArray appearance = R"({"symbol":"a"})";
    QTest::newRow("no legacy") << QByteArray(R"({"values":{},"revisions":{},"pending":{},"conflicts":{}})");
    QTest::newRow("legacy of numbers") << QByteArray(
        R"({"values":{},"revisions":{},"pending":{},"conflicts":{},"legacy":[1]})");
    QTest::newRow("revision as text") << QByteArray(
        R"({"values":{},"revisions":{"k":"5"},"pending":{},"conflicts":{},"legacy":[]})");
    QTest::newRow("values as array") << QByteArray(
        R"({"values":[],"revisions":{},"pending":{},"conflicts":{},"legacy":[]})");
    QTest::newRow("change id not a UUID")
        << (R"({"values":{},"revisions":{},"conflicts":{},"legacy":[],"pending":{"k":{"id":"x","expectedRevision":1,"appearance":)"
               + appearance + "}}}");
    QTest::newRow("change without appearance") << QByteArray(
        R"({"values":{},"revisions":{},"conflicts":{},"legacy":[],"pending":{"k":{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","expectedRevision":1}}})");
    QTest::newRow("conflict without revision")
        << (R"({"values":{},"revisions":{},"pending":{},"legacy":[],"conflicts":{"k":{"appearance":)" + appearance
               + "}}}");
    // A missing or null scope is accepted, as storedRecord() shows, but one of another type is
    // not.
    QTest::newRow("scope as number") << QByteArray(
        R"({"values":{},"revisions":{},"pending":{},"conflicts":{},"legacy":[],"scope":1})");
}

void AvatarSyncStateTest::storedRecordFailures()
{
    QFETCH(QByteArray, record);
    // Parsing happens inside the checked expression as well, so a row must be well-formed JSON for
    // the failure to come from reading the record.
    QVERIFY_THROWS_EXCEPTION(JsonError, AvatarSyncState::fromJson(JSONValue::parse(record)));
}

// The tests need no window system. The class is declared in a source file, so the output of moc
// has to be included after it.
QTEST_GUILESS_MAIN(AvatarSyncStateTest)
#include "tst_avatarsyncstate.moc"
