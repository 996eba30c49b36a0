// The bot appearance store as views read it: what it finds in the user defaults when it is made,
// which icon it gives a bot, and when it tells its views.
#include "EditableAppearanceStore.h"
#include "defaults/MemoryUserDefaults.h"
#include "text/UuidText.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QUuid connectionID(u"{6B29FC40-CA47-1067-B31D-00DD010662DA}"_s);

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

} // namespace

class BotAppearanceStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsWhatIsStored_data()
    {
        QTest::addColumn<QByteArray>("older");
        QTest::addColumn<QByteArray>("sync");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("fromOlderForm");
        const QStringList alphaBeta{u"alpha"_s, u"beta"_s};
        const QStringList gamma{u"gamma"_s};
        QTest::newRow("nothing stored") << QByteArray() << QByteArray() << QStringList() << true;
        QTest::newRow("older form only") << olderForm(alphaBeta) << QByteArray() << alphaBeta << true;
        QTest::newRow("sync state over the older form") << olderForm(alphaBeta) << syncForm(gamma) << gamma << false;
        QTest::newRow("unreadable sync state") << olderForm(alphaBeta) << "{\"values\":"_ba << alphaBeta << true;
        QTest::newRow("sync state of the wrong shape")
            << olderForm(alphaBeta) << "{\"values\":3}"_ba << alphaBeta << true;
        QTest::newRow("neither readable") << "not json"_ba
                                          << "[]"_ba << QStringList() << true;
        QTest::newRow("older form that is not an object") << "[1]"_ba << QByteArray() << QStringList() << true;
        QTest::newRow("one unreadable icon spoils the older form")
            << R"({"alpha":{"symbol":"leaf.fill"},"beta":{"symbol":7}})"_ba << QByteArray() << QStringList() << true;
    }

    void readsWhatIsStored()
    {
        QFETCH(QByteArray, older);
        QFETCH(QByteArray, sync);
        QFETCH(QStringList, shown);
        QFETCH(bool, fromOlderForm);
        for (const bool persist : {true, false}) {
            auto defaults = std::make_shared<MemoryUserDefaults>();
            const QString key = u"botAppearance."_s + uuidText(connectionID);
            if (!older.isNull())
                defaults->setValue(key, older);
            if (!sync.isNull())
                defaults->setValue(key + u".sync"_s, sync);
            const QStringList keysBefore = defaults->keys();

            const BotAppearanceStore store(connectionID, defaults, persist);
            QCOMPARE(store.state().values().keys(), shown);
            for (const QString &profileID : shown)
                QCOMPARE(store.appearance(profileID), knownIcons().value(profileID));
            // Icons of the older form count as saved before synchronisation; a read sync state
            // keeps its queue.
            QCOMPARE(store.state().pending().isEmpty(), fromOlderForm);
            // Reading writes nothing.
            QCOMPARE(defaults->keys(), keysBefore);
            QCOMPARE(defaults->value(key).toByteArray(), older);
            QCOMPARE(defaults->value(key + u".sync"_s).toByteArray(), sync);
        }
    }

    void aBotWithoutAnIconGetsItsInitialOne()
    {
        auto defaults = std::make_shared<MemoryUserDefaults>();
        defaults->setValue(u"botAppearance."_s + uuidText(connectionID), olderForm({u"alpha"_s}));
        const BotAppearanceStore store(connectionID, defaults, true);
        QCOMPARE(store.appearance(u"alpha"_s), knownIcons().value(u"alpha"_s));
        const BotAppearance first = store.appearance(u"zeta"_s);
        QCOMPARE(first, BotAppearance::initial(u"zeta"));
        QCOMPARE(store.appearance(u"zeta"_s), first);
        QCOMPARE(first.style, BotIconStyle::chick);
        QCOMPARE(store.appearance(u"default"_s).chick, ChickAvatar::classic);
    }

    void tellsOnlyWhenTheStateChanges()
    {
        EditableAppearanceStore store(connectionID, std::make_shared<MemoryUserDefaults>(), false);
        QSignalSpy changed(&store, &BotAppearanceStore::stateChanged);
        store.setState(store.state());
        QCOMPARE(changed.size(), 0);
        store.show(u"alpha"_s, knownIcons().value(u"alpha"_s));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(store.appearance(u"alpha"_s), knownIcons().value(u"alpha"_s));
    }
};

QTEST_GUILESS_MAIN(BotAppearanceStoreTest)
#include "tst_botappearancestore.moc"
