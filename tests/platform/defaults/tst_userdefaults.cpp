/*
 * Runs one set of expectations over two UserDefaults implementations, so that either can stand in
 * for the other: a key is absent, set, read, listed under its exact spelling and removed. A second
 * test writes through one SettingsUserDefaults and reads through another on the same path. Each
 * test makes its own temporary directory, so it starts without values left by another.
 */
#include "defaults/MemoryUserDefaults.h"
#include "defaults/SettingsUserDefaults.h"

#include <QTemporaryDir>
#include <QTest>

class UserDefaultsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keysReadBackExactly_data();
    void keysReadBackExactly();
    void settingsPersistAcrossInstances();
};

void UserDefaultsTest::keysReadBackExactly_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("plain") << QStringLiteral("connections");
    QTest::newRow("dotted with id") << QStringLiteral("profile.6F9619FF-8B86-D011-B42D-00C04FC964FF");
    // Must come back from keys() with its slash, neither split into groups nor with the slash
    // replaced.
    QTest::newRow("slash") << QStringLiteral("kanban.board.a/b");
    QTest::newRow("backslash and space") << QStringLiteral("odd\\key name");
}

void UserDefaultsTest::keysReadBackExactly()
{
    QFETCH(QString, key);
    QTemporaryDir dir;
    SettingsUserDefaults settings(dir.filePath(QStringLiteral("settings.ini")));
    MemoryUserDefaults memory;
    for (UserDefaults *defaults : std::initializer_list<UserDefaults *>{&settings, &memory}) {
        QVERIFY(!defaults->contains(key));
        defaults->setValue(key, QStringLiteral("value"));
        QCOMPARE(defaults->value(key).toString(), QStringLiteral("value"));
        QCOMPARE(defaults->keys(), QStringList{key});
        defaults->remove(key);
        QVERIFY(!defaults->contains(key));
    }
}

void UserDefaultsTest::settingsPersistAcrossInstances()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        // The inner scope destroys the first instance before the second opens the path, so the
        // values read below must have outlived it.
        SettingsUserDefaults defaults(path);
        defaults.setValue(QStringLiteral("selectedConnection"), QStringLiteral("abc"));
        defaults.setValue(QStringLiteral("feedback.messagesEnabled"), true);
    }
    SettingsUserDefaults reopened(path);
    QCOMPARE(reopened.value(QStringLiteral("selectedConnection")).toString(), QStringLiteral("abc"));
    QVERIFY(reopened.value(QStringLiteral("feedback.messagesEnabled")).toBool());
}

QTEST_GUILESS_MAIN(UserDefaultsTest)
#include "tst_userdefaults.moc"
