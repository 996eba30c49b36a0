// The bot appearance store: what it finds in its data file or, from an earlier build, in the user
// defaults; which icon it gives a bot and when it tells its views; what an edit stores; and its
// synchronisation passes against voderi-sim's companion (revisions, conflicts and their
// choices, request-id replay, an edit during an upload, one pass at a time, the snapshot
// signature, a change of companion account). Every store keeps its file in a temporary folder.
#include "EditableAppearanceStore.h"
#include "RunTask.h"
#include "SimCompanion.h"
#include "SimFixture.h"
#include "defaults/MemoryUserDefaults.h"
#include "text/UuidText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QUuid connectionID(u"{6B29FC40-CA47-1067-B31D-00DD010662DA}"_s);
const QString olderKey = u"botAppearance."_s + uuidText(connectionID);
const QString olderSyncKey = olderKey + u".sync"_s;
const QString avatarsPath = u"api/plugins/vellastrom/avatars"_s;

BotAppearance symbolIcon(const QString &symbol, const QString &color)
{
    return BotAppearance(symbol, color, std::nullopt, BotIconStyle::symbol, ChickAvatar::classic);
}

const QMap<QString, BotAppearance> &knownIcons()
{
    static const QMap<QString, BotAppearance> icons{
        {u"alpha"_s, symbolIcon(u"leaf.fill"_s, u"green"_s)},
        {u"beta"_s, BotAppearance(u"bird.fill"_s, u"pink"_s, "\x89PNG"_ba, BotIconStyle::photo, ChickAvatar::classic)},
        {u"gamma"_s, symbolIcon(u"bolt.fill"_s, u"orange"_s)},
    };
    return icons;
}

QByteArray olderForm(const QStringList &profileIDs)
{
    JSONObject object;
    for (const QString &profileID : profileIDs)
        object.insert(profileID, knownIcons().value(profileID).toJson());
    return JSONValue(object).toJson();
}

QByteArray syncForm(const QStringList &profileIDs)
{
    AvatarSyncState state;
    for (const QString &profileID : profileIDs)
        state.save(knownIcons().value(profileID), profileID, 4);
    return state.toJson().toJson();
}

JSONValue remoteAvatar(qint64 revision, const BotAppearance &appearance)
{
    return RemoteAvatar{revision, appearance}.toJson();
}

// The store's data file as it stands once every write has landed.
AvatarSyncState fileState(const BotAppearanceStore &store)
{
    store.file().waitForWrites();
    QFile file(store.file().path());
    if (!file.open(QIODevice::ReadOnly))
        return AvatarSyncState(QMap<QString, BotAppearance>{{u"no file"_s, {}}});
    return AvatarSyncState::fromJson(JSONValue::parse(file.readAll()));
}

// A store with its data file in a folder of its own, and voderi-sim's companion with a client
// signed in to it.
struct StoreFixture
{
    QTemporaryDir folder;
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    SimFixture sim;
    std::shared_ptr<DashboardServer> server = sim.server();
    std::unique_ptr<EditableAppearanceStore> store;

    explicit StoreFixture(bool persist = true) { open(persist); }
    // The folder goes only once the files are written.
    ~StoreFixture()
    {
        if (store)
            store->file().waitForWrites();
    }

    void open(bool persist = true)
    {
        if (store)
            store->file().waitForWrites();
        store.reset();
        store = std::make_unique<EditableAppearanceStore>(connectionID, folder.path(), defaults, persist);
    }

    CompanionCapabilities capabilities() { return runTask(server->companionCapabilities()); }
    void sync() { runTask(store->sync(server, capabilities())); }

    // The companion's avatar of the bot as another device left it.
    void setRemote(const QString &profileID, qint64 revision, const BotAppearance &appearance)
    {
        sim.sim->companion().avatars().insert(profileID, remoteAvatar(revision, appearance));
    }
    std::optional<RemoteAvatar> remote(const QString &profileID)
    {
        const auto stored = sim.sim->companion().avatars().constFind(profileID);
        if (stored == sim.sim->companion().avatars().cend())
            return std::nullopt;
        return RemoteAvatar::fromJson(*stored);
    }

    QList<HttpRequest> uploads(const QString &profileID) const
    {
        return sim.sim->requestsTo("PUT", (u"/"_s + avatarsPath + u'/' + profileID).toUtf8());
    }
    int fetches() const { return sim.sim->requestCount("GET", (u"/"_s + avatarsPath).toUtf8()); }
};

} // namespace

class BotAppearanceStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsWhatIsStored_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("older");
        QTest::addColumn<QByteArray>("sync");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<bool>("olderEntriesGo");
        const QStringList alphaBeta{u"alpha"_s, u"beta"_s};
        const QStringList gamma{u"gamma"_s};
        const QByteArray none;
        QTest::newRow("nothing stored") << none << none << none << QStringList() << false << false;
        QTest::newRow("the data file") << syncForm(gamma) << none << none << gamma << true << false;
        QTest::newRow("the data file over an earlier build's entries")
            << syncForm(gamma) << olderForm(alphaBeta) << syncForm(alphaBeta) << gamma << true << true;
        QTest::newRow("an unreadable data file leaves the earlier entries")
            << "{\"values\":"_ba << olderForm(alphaBeta) << none << alphaBeta << false << false;
        QTest::newRow("older form only") << none << olderForm(alphaBeta) << none << alphaBeta << false << false;
        QTest::newRow("sync state over the older form")
            << none << olderForm(alphaBeta) << syncForm(gamma) << gamma << true << false;
        QTest::newRow("unreadable sync state")
            << none << olderForm(alphaBeta) << "{\"values\":"_ba << alphaBeta << false << false;
        QTest::newRow("sync state of the wrong shape")
            << none << olderForm(alphaBeta) << "{\"values\":3}"_ba << alphaBeta << false << false;
        QTest::newRow("neither readable") << none << "not json"_ba
                                          << "[]"_ba << QStringList() << false << false;
        QTest::newRow("older form that is not an object")
            << none << "[1]"_ba << none << QStringList() << false << false;
        QTest::newRow("one unreadable icon spoils the older form")
            << none << R"({"alpha":{"symbol":"leaf.fill"},"beta":{"symbol":7}})"_ba << none << QStringList() << false
            << false;
    }

    void readsWhatIsStored()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, older);
        QFETCH(QByteArray, sync);
        QFETCH(QStringList, shown);
        QFETCH(bool, queued);
        QFETCH(bool, olderEntriesGo);
        for (const bool persist : {true, false}) {
            QTemporaryDir folder;
            const QString path = folder.filePath(uuidText(connectionID) + u".json"_s);
            if (!file.isNull()) {
                QFile stored(path);
                QVERIFY(stored.open(QIODevice::WriteOnly));
                stored.write(file);
            }
            auto defaults = std::make_shared<MemoryUserDefaults>();
            if (!older.isNull())
                defaults->setValue(olderKey, older);
            if (!sync.isNull())
                defaults->setValue(olderSyncKey, sync);

            const BotAppearanceStore store(connectionID, folder.path(), defaults, persist);
            QCOMPARE(store.file().path(), path);
            QCOMPARE(store.state().values().keys(), shown);
            for (const QString &profileID : shown)
                QCOMPARE(store.appearance(profileID), knownIcons().value(profileID));
            // Icons of the older form count as saved before synchronisation; a read sync state
            // keeps its queue.
            QCOMPARE(!store.state().pending().isEmpty(), queued);
            // Reading writes nothing, but for removing what an earlier build left once the data
            // file holds the icons (and nothing without persistence).
            const bool removed = olderEntriesGo && persist;
            QCOMPARE(defaults->value(olderKey).toByteArray(), removed ? QByteArray() : older);
            QCOMPARE(defaults->value(olderSyncKey).toByteArray(), removed ? QByteArray() : sync);
            QCOMPARE(QFile(path).exists(), !file.isNull());
        }
    }

    void aBotWithoutAnIconGetsItsInitialOne()
    {
        QTemporaryDir folder;
        auto defaults = std::make_shared<MemoryUserDefaults>();
        defaults->setValue(olderKey, olderForm({u"alpha"_s}));
        const BotAppearanceStore store(connectionID, folder.path(), defaults, true);
        QCOMPARE(store.appearance(u"alpha"_s), knownIcons().value(u"alpha"_s));
        const BotAppearance first = store.appearance(u"zeta"_s);
        QCOMPARE(first, BotAppearance::initial(u"zeta"));
        QCOMPARE(store.appearance(u"zeta"_s), first);
        QCOMPARE(first.style, BotIconStyle::chick);
        QCOMPARE(store.appearance(u"default"_s).chick, ChickAvatar::classic);
    }

    void tellsOnlyWhenTheStateChanges()
    {
        QTemporaryDir folder;
        EditableAppearanceStore store(connectionID, folder.path(), std::make_shared<MemoryUserDefaults>(), false);
        QSignalSpy changed(&store, &BotAppearanceStore::stateChanged);
        store.setState(store.state());
        QCOMPARE(changed.size(), 0);
        store.show(u"alpha"_s, knownIcons().value(u"alpha"_s));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(store.appearance(u"alpha"_s), knownIcons().value(u"alpha"_s));
    }

    // An edit is shown, queued on its base, written to the data file (not the user defaults) and
    // followed by the save hook; without persistence only the file and the server stay out of it.
    void anEditIsStoredAndTold_data()
    {
        QTest::addColumn<bool>("persist");
        QTest::newRow("persisting") << true;
        QTest::newRow("preview") << false;
    }

    void anEditIsStoredAndTold()
    {
        QFETCH(bool, persist);
        StoreFixture fixture(persist);
        BotAppearanceStore *store = fixture.store.get();
        int hooks = 0;
        store->setDidSave([&] { ++hooks; });
        QSignalSpy changed(store, &BotAppearanceStore::stateChanged);

        store->save(knownIcons().value(u"beta"_s), u"beta"_s, 0);
        QCOMPARE(hooks, 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(store->appearance(u"beta"_s), knownIcons().value(u"beta"_s));
        QVERIFY(store->state().pending().contains(u"beta"_s));
        QVERIFY(fixture.defaults->keys().isEmpty());
        store->file().waitForWrites();
        QCOMPARE(QFile(store->file().path()).exists(), persist);
        if (persist) {
            QCOMPARE(fileState(*store), store->state());
            // The next launch reads it back.
            const AvatarSyncState saved = store->state();
            fixture.open();
            store = fixture.store.get();
            QCOMPARE(store->state(), saved);
        }

        // No pass without persistence; with it, the pass uploads the edit.
        runTask(store->sync(fixture.server, fixture.capabilities()));
        QCOMPARE(fixture.fetches(), persist ? 1 : 0);
        QCOMPARE(fixture.uploads(u"beta"_s).size(), persist ? 1 : 0);
    }

    // A file whose icons leave out what reading fills in (another build's, or one edited by hand)
    // keeps them so after an edit: only the edited icon is written in full.
    void anEditKeepsTheFormOfWhatTheFileHeld()
    {
        StoreFixture fixture;
        const QByteArray held = R"({"values": {"alpha": {"symbol": "leaf.fill"}, "beta": {"color": "pink"},
            "gamma": {"symbol": "bolt.fill"}}, "revisions": {"alpha": 2}, "pending": {"gamma": {
            "id": "6B29FC40-CA47-1067-B31D-00DD010662DB", "expectedRevision": 0, "appearance": {"symbol": "bolt.fill"}}},
            "conflicts": {}, "legacy": []})"_ba;
        fixture.store->file().waitForWrites();
        QFile file(fixture.store->file().path());
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(held), held.size());
        file.close();
        fixture.open();

        fixture.store->save(symbolIcon(u"moon.stars.fill"_s, u"teal"_s), u"beta"_s, std::nullopt);
        QCOMPARE(fileState(*fixture.store), fixture.store->state());
        QFile written(fixture.store->file().path());
        QVERIFY(written.open(QIODevice::ReadOnly));
        const JSONValue was = JSONValue::parse(held);
        const JSONValue is = JSONValue::parse(written.readAll());
        QCOMPARE(is[u"values"][u"alpha"], was[u"values"][u"alpha"]);
        QCOMPARE(is[u"values"][u"gamma"], was[u"values"][u"gamma"]);
        QCOMPARE(is[u"pending"][u"gamma"], was[u"pending"][u"gamma"]);
        QCOMPARE(is[u"values"][u"beta"], symbolIcon(u"moon.stars.fill"_s, u"teal"_s).toJson());
    }

    // Icons of an earlier build: the companion's copy wins for a bot it has; a bot it lacks is
    // uploaded as new (expected revision 0, the change's id as request id).
    void aFirstPassMatchesIconsSavedBeforeSynchronisation()
    {
        StoreFixture fixture;
        fixture.defaults->setValue(olderKey, olderForm({u"alpha"_s, u"gamma"_s}));
        fixture.open();
        const BotAppearance serverAlpha = symbolIcon(u"heart.fill"_s, u"teal"_s);
        fixture.setRemote(u"alpha"_s, 3, serverAlpha);

        QSignalSpy syncing(fixture.store.get(), &BotAppearanceStore::isSyncingChanged);
        fixture.sync();
        QCOMPARE(syncing.size(), 2);
        QVERIFY(!fixture.store->isSyncing());
        QCOMPARE(fixture.store->syncError(), std::nullopt);
        const AvatarSyncState &state = fixture.store->state();
        QCOMPARE(state.values().value(u"alpha"_s), serverAlpha);
        QCOMPARE(state.revisions().value(u"alpha"_s), 3);
        QVERIFY(fixture.uploads(u"alpha"_s).isEmpty());

        const QList<HttpRequest> gamma = fixture.uploads(u"gamma"_s);
        QCOMPARE(gamma.size(), 1);
        const JSONValue body = JSONValue::parse(gamma.first().body);
        QCOMPARE(body[u"expected_revision"].number(), 0.0);
        QVERIFY(parseUuidText(body[u"request_id"].string().value_or(QString())));
        QCOMPARE(BotAppearance::fromJson(body[u"appearance"]), knownIcons().value(u"gamma"_s));
        QCOMPARE(state.revisions().value(u"gamma"_s), 1);
        QCOMPARE(fixture.remote(u"gamma"_s)->appearance, knownIcons().value(u"gamma"_s));
        QVERIFY(state.pending().isEmpty());
        QCOMPARE(fileState(*fixture.store), state);
    }

    // An edit based on a revision: uploaded on it, synced at the next; then another device's
    // change arrives with the next pass.
    void editsTravelByRevision()
    {
        StoreFixture fixture;
        fixture.setRemote(u"coder"_s, 4, knownIcons().value(u"alpha"_s));
        fixture.sync();
        QCOMPARE(fixture.store->state().revisions().value(u"coder"_s), 4);

        const BotAppearance edited = symbolIcon(u"sparkles"_s, u"purple"_s);
        fixture.store->save(edited, u"coder"_s, 4);
        fixture.sync();
        const QList<HttpRequest> uploads = fixture.uploads(u"coder"_s);
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(JSONValue::parse(uploads.first().body)[u"expected_revision"].number(), 4.0);
        QCOMPARE(fixture.store->state().revisions().value(u"coder"_s), 5);
        QVERIFY(fixture.store->state().pending().isEmpty());
        QCOMPARE(fixture.remote(u"coder"_s)->appearance, edited);

        const BotAppearance elsewhere = symbolIcon(u"moon.stars.fill"_s, u"indigo"_s);
        fixture.setRemote(u"coder"_s, 6, elsewhere);
        JSONObject capabilities = fixture.sim.sim->companion().capabilities().object();
        capabilities.insert(u"avatar_revision"_s, 99);
        fixture.sim.sim->companion().capabilities() = capabilities;
        fixture.sync();
        QCOMPARE(fixture.store->appearance(u"coder"_s), elsewhere);
        QCOMPARE(fixture.store->state().revisions().value(u"coder"_s), 6);
    }

    // Another device changes the icon between this pass's read and its upload: the companion
    // answers 409, the pass reads again and records the conflict, quietly, leaving the other
    // bots' changes for the next pass. The user then keeps one side.
    void aConflictWaitsForTheUsersChoice_data()
    {
        QTest::addColumn<bool>("keepLocal");
        QTest::newRow("use the server's icon") << false;
        QTest::newRow("keep this icon") << true;
    }

    void aConflictWaitsForTheUsersChoice()
    {
        QFETCH(bool, keepLocal);
        StoreFixture fixture;
        fixture.setRemote(u"coder"_s, 2, knownIcons().value(u"alpha"_s));
        fixture.sync();
        const BotAppearance mine = symbolIcon(u"leaf.fill"_s, u"brown"_s);
        const BotAppearance theirs = symbolIcon(u"globe.europe.africa.fill"_s, u"orange"_s);
        fixture.store->save(mine, u"coder"_s, 2);
        fixture.store->save(knownIcons().value(u"gamma"_s), u"writer"_s, std::nullopt);
        connect(fixture.sim.sim.get(), &SimServer::requestReceived, fixture.store.get(), [&] {
            if (fixture.sim.sim->requests().constLast().method == "PUT" && fixture.remote(u"coder"_s)->revision == 2)
                fixture.setRemote(u"coder"_s, 3, theirs);
        });

        fixture.sync();
        QCOMPARE(fixture.store->syncError(), std::nullopt);
        const AvatarSyncState &state = fixture.store->state();
        QCOMPARE(state.conflicts().value(u"coder"_s), (RemoteAvatar{3, theirs}));
        QCOMPARE(state.values().value(u"coder"_s), mine);
        // The pass stopped at the conflict: the writer's change waits.
        QVERIFY(state.pending().contains(u"writer"_s));
        QCOMPARE(fileState(*fixture.store), state);

        if (keepLocal) {
            fixture.store->keepLocal(u"coder"_s);
            QCOMPARE(fixture.store->state().pending().value(u"coder"_s).expectedRevision(), 3);
            fixture.sync();
            QCOMPARE(fixture.remote(u"coder"_s)->appearance, mine);
            QCOMPARE(fixture.store->state().revisions().value(u"coder"_s), 4);
            QCOMPARE(fixture.store->appearance(u"coder"_s), mine);
        } else {
            fixture.store->useServer(u"coder"_s);
            QCOMPARE(fixture.store->appearance(u"coder"_s), theirs);
            QCOMPARE(fixture.store->state().revisions().value(u"coder"_s), 3);
        }
        QVERIFY(fixture.store->state().pending().value(u"coder"_s).id().isNull());
        QVERIFY(fixture.store->state().conflicts().isEmpty());
        QCOMPARE(fileState(*fixture.store), fixture.store->state());
    }

    // A companion that answers 409 although its copy is still the one the change is based on: one
    // more try, then the change waits as a conflict for the user to resolve, as any conflict does
    // (no error), instead of being retried on every pass.
    void aChangeRefusedAtItsOwnBaseBecomesAConflict_data()
    {
        QTest::addColumn<int>("refusals");
        QTest::addColumn<bool>("conflict");
        QTest::newRow("refused once, then taken") << 1 << false;
        QTest::newRow("refused twice") << 2 << true;
    }

    void aChangeRefusedAtItsOwnBaseBecomesAConflict()
    {
        QFETCH(int, refusals);
        QFETCH(bool, conflict);
        StoreFixture fixture;
        fixture.setRemote(u"coder"_s, 4, knownIcons().value(u"alpha"_s));
        fixture.sync();
        const BotAppearance mine = symbolIcon(u"heart.fill"_s, u"pink"_s);
        fixture.store->save(mine, u"coder"_s, 4);
        fixture.sim.sim->injectFault(
            SimFault::withStatus(409, R"({"detail":"avatar_revision_conflict"})"), refusals, avatarsPath + u"/coder"_s);

        fixture.sync();
        const QList<HttpRequest> uploads = fixture.uploads(u"coder"_s);
        QCOMPARE(uploads.size(), 2);
        // The same change both times.
        QCOMPARE(JSONValue::parse(uploads[0].body)[u"request_id"], JSONValue::parse(uploads[1].body)[u"request_id"]);
        const AvatarSyncState &state = fixture.store->state();
        if (conflict) {
            QCOMPARE(state.conflicts().value(u"coder"_s), (RemoteAvatar{4, knownIcons().value(u"alpha"_s)}));
            QCOMPARE(state.values().value(u"coder"_s), mine);
            QCOMPARE(fixture.store->syncError(), std::nullopt);
            // The next pass has nothing to upload and no reason to read.
            fixture.sync();
            QCOMPARE(fixture.uploads(u"coder"_s).size(), 2);
        } else {
            QCOMPARE(fixture.store->syncError(), std::nullopt);
            QVERIFY(state.pending().isEmpty());
            QCOMPARE(state.revisions().value(u"coder"_s), 5);
            QCOMPARE(fixture.remote(u"coder"_s)->appearance, mine);
        }
    }

    // The connection closes after the companion stored the upload: the request is sent again
    // with the same request id, and the companion answers it as it did the first time instead of
    // calling it a conflict.
    void aRepeatedUploadIsAnsweredAsTheFirst()
    {
        StoreFixture fixture;
        fixture.sync();
        const BotAppearance mine = symbolIcon(u"bolt.fill"_s, u"teal"_s);
        fixture.store->save(mine, u"coder"_s, std::nullopt);
        fixture.sim.sim->injectFault(SimFault::lostReply(), 1, avatarsPath + u"/coder"_s);

        fixture.sync();
        const QList<HttpRequest> uploads = fixture.uploads(u"coder"_s);
        QCOMPARE(uploads.size(), 2);
        QCOMPARE(JSONValue::parse(uploads[0].body)[u"request_id"], JSONValue::parse(uploads[1].body)[u"request_id"]);
        QCOMPARE(fixture.store->syncError(), std::nullopt);
        // No conflict to look into: one read per pass.
        QCOMPARE(fixture.fetches(), 2);
        QVERIFY(fixture.store->state().pending().isEmpty());
        QVERIFY(fixture.store->state().conflicts().isEmpty());
        QCOMPARE(fixture.store->state().revisions().value(u"coder"_s), 1);
        QCOMPARE(fixture.remote(u"coder"_s), (RemoteAvatar{1, mine}));
    }

    // An edit made while the upload of an earlier edit of the same bot, on the same base, waits
    // for its answer: shown at once, and re-based on the revision the upload created.
    void anEditDuringAnUploadIsRebased()
    {
        StoreFixture fixture;
        fixture.setRemote(u"coder"_s, 4, knownIcons().value(u"alpha"_s));
        fixture.sync();
        const BotAppearance first = symbolIcon(u"lightbulb.fill"_s, u"orange"_s);
        const BotAppearance second = symbolIcon(u"paperplane.fill"_s, u"blue"_s);
        fixture.store->save(first, u"coder"_s, 4);
        fixture.sim.sim->injectFault(SimFault::delay(300), 1, avatarsPath + u"/coder"_s);

        StartedTask<void> pass(fixture.store->sync(fixture.server, fixture.capabilities()));
        QVERIFY(spinUntil([&] { return fixture.uploads(u"coder"_s).size() == 1; }));
        fixture.store->save(second, u"coder"_s, 4);
        pass.result();

        QCOMPARE(fixture.store->appearance(u"coder"_s), second);
        QCOMPARE(fixture.store->state().revisions().value(u"coder"_s), 5);
        QCOMPARE(fixture.store->state().pending().value(u"coder"_s).expectedRevision(), 5);
        QCOMPARE(fileState(*fixture.store), fixture.store->state());

        fixture.sync();
        QCOMPARE(fixture.remote(u"coder"_s), (RemoteAvatar{6, second}));
        QVERIFY(fixture.store->state().pending().isEmpty());
    }

    // A call while a pass runs returns at once; a call with the same capabilities and nothing to
    // upload sends nothing; an edit, a changed revision counter or a failed read make the next
    // call run again; a change that waits on a conflict does not.
    void passesRunOnlyWhenSomethingMoved()
    {
        StoreFixture fixture;
        const CompanionCapabilities capabilities = fixture.capabilities();
        fixture.sim.sim->injectFault(SimFault::delay(200), 1, avatarsPath, "GET");
        StartedTask<void> first(fixture.store->sync(fixture.server, capabilities));
        QVERIFY(fixture.store->isSyncing());
        runTask(fixture.store->sync(fixture.server, capabilities));
        QVERIFY(!first.isDone());
        first.result();
        QCOMPARE(fixture.fetches(), 1);

        runTask(fixture.store->sync(fixture.server, capabilities));
        QCOMPARE(fixture.fetches(), 1);
        fixture.store->save(knownIcons().value(u"alpha"_s), u"coder"_s, std::nullopt);
        runTask(fixture.store->sync(fixture.server, capabilities));
        QCOMPARE(fixture.fetches(), 2);
        QCOMPARE(fixture.uploads(u"coder"_s).size(), 1);

        CompanionCapabilities moved = capabilities;
        moved.avatarRevision += 1;
        runTask(fixture.store->sync(fixture.server, moved));
        QCOMPARE(fixture.fetches(), 3);

        // A failed read: told, and tried again by the next call.
        fixture.sim.sim->injectFault(SimFault::withStatus(500, R"({"detail":"boom"})"), 1, avatarsPath, "GET");
        moved.avatarRevision += 1;
        runTask(fixture.store->sync(fixture.server, moved));
        QCOMPARE(fixture.store->syncError(), u"Voderi (500): boom"_s);
        QVERIFY(!fixture.store->isSyncing());
        runTask(fixture.store->sync(fixture.server, moved));
        QCOMPARE(fixture.fetches(), 5);
        QCOMPARE(fixture.store->syncError(), std::nullopt);

        // A queued change held by a conflict is nothing to upload.
        AvatarSyncState held = fixture.store->state();
        held.save(knownIcons().value(u"gamma"_s), u"writer"_s, 2);
        held.recordConflict(u"writer"_s, RemoteAvatar{3, knownIcons().value(u"beta"_s)});
        fixture.store->setState(held);
        runTask(fixture.store->sync(fixture.server, moved));
        QCOMPARE(fixture.fetches(), 5);
    }

    // Another companion account (or server) behind the same connection: what belonged to the
    // previous one is dropped, queued changes included, and the new one's icons are taken.
    void anotherCompanionAccountStartsAfresh_data()
    {
        QTest::addColumn<bool>("otherServer");
        QTest::newRow("another account") << false;
        QTest::newRow("another server") << true;
    }

    void anotherCompanionAccountStartsAfresh()
    {
        QFETCH(bool, otherServer);
        StoreFixture fixture;
        fixture.sync();
        fixture.store->save(knownIcons().value(u"alpha"_s), u"writer"_s, std::nullopt);
        fixture.sim.sim->injectFault(SimFault::withStatus(500), 1, avatarsPath + u"/writer"_s);
        fixture.sync();
        QVERIFY(fixture.store->state().pending().contains(u"writer"_s));

        const BotAppearance theirs = symbolIcon(u"cup.and.saucer.fill"_s, u"brown"_s);
        fixture.setRemote(u"coder"_s, 8, theirs);
        CompanionCapabilities other = fixture.capabilities();
        if (otherServer)
            other.serverID = QUuid::createUuid();
        else
            other.accountID = u"someone-else"_s;
        runTask(fixture.store->sync(fixture.server, other));
        QCOMPARE(fixture.store->state().values().keys(), QStringList{u"coder"_s});
        QCOMPARE(fixture.store->appearance(u"coder"_s), theirs);
        QVERIFY(fixture.store->state().pending().isEmpty());
        QCOMPARE(fixture.uploads(u"writer"_s).size(), 1);
        QCOMPARE(fileState(*fixture.store), fixture.store->state());
    }

    // A pass whose caller stops it ends quietly, but clears its flag and writes what it has.
    void aStoppedPassEndsQuietly()
    {
        StoreFixture fixture;
        fixture.store->save(knownIcons().value(u"alpha"_s), u"coder"_s, std::nullopt);
        fixture.sim.sim->injectFault(SimFault::delay(2000), 1, avatarsPath, "GET");
        CancellationSource stop;
        StartedTask<void> pass(fixture.store->sync(fixture.server, fixture.capabilities(), stop.token()));
        QVERIFY(spinUntil([&] { return fixture.fetches() == 1; }));
        stop.cancel();
        pass.result();
        QVERIFY(!fixture.store->isSyncing());
        QCOMPARE(fixture.store->syncError(), std::nullopt);
        QVERIFY(fixture.uploads(u"coder"_s).isEmpty());
        QCOMPARE(fileState(*fixture.store), fixture.store->state());
    }

    // The store goes while its pass waits: the pass ends without touching it.
    void aPassOutlivedByItsStoreTouchesNothing()
    {
        StoreFixture fixture;
        fixture.store->save(knownIcons().value(u"alpha"_s), u"coder"_s, std::nullopt);
        fixture.sim.sim->injectFault(SimFault::delay(300), 1, avatarsPath, "GET");
        StartedTask<void> pass(fixture.store->sync(fixture.server, fixture.capabilities()));
        QVERIFY(spinUntil([&] { return fixture.fetches() == 1; }));
        fixture.store.reset();
        pass.result();
        QVERIFY(fixture.uploads(u"coder"_s).isEmpty());
    }
};

QTEST_GUILESS_MAIN(BotAppearanceStoreTest)
#include "tst_botappearancestore.moc"
