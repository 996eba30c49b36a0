// The updater wrapper mirrors its updater without writing back what the updater reported.
#include "shell/AppUpdater.h"
#include "update/UpdaterBackend.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// An updater whose state the test sets and whose writes it counts.
class ScriptedUpdater : public UpdaterBackend
{
public:
    bool canCheck = true;
    bool checks = true;
    bool downloads = false;
    // Counts calls to the setter, not changes of the value.
    int checkWrites = 0;
    int downloadWrites = 0;
    int checkRequests = 0;

    bool canCheckForUpdates() const override { return canCheck; }
    bool automaticallyChecksForUpdates() const override { return checks; }
    void setAutomaticallyChecksForUpdates(bool enabled) override
    {
        // Counted before the comparison, so a redundant write still shows up in the tests.
        ++checkWrites;
        if (enabled == checks)
            return;
        // Stored before the signal goes out, so a directly connected slot that reads the getter
        // sees the new value.
        checks = enabled;
        Q_EMIT automaticallyChecksForUpdatesChanged(enabled);
    }
    bool automaticallyDownloadsUpdates() const override { return downloads; }
    void setAutomaticallyDownloadsUpdates(bool enabled) override
    {
        ++downloadWrites;
        if (enabled == downloads)
            return;
        downloads = enabled;
        Q_EMIT automaticallyDownloadsUpdatesChanged(enabled);
    }
    void checkForUpdates() override { ++checkRequests; }

    // A change made on the updater's side (its own window, another copy of the application).
    void changeChecksOnItsSide(bool enabled)
    {
        // Sets the field directly and not through the setter, so checkWrites stays put and any
        // later increase comes from the wrapper.
        checks = enabled;
        Q_EMIT automaticallyChecksForUpdatesChanged(enabled);
    }
    void setBusy(bool busy)
    {
        canCheck = !busy;
        Q_EMIT canCheckForUpdatesChanged(canCheck);
    }
};

} // namespace

// Each test with an updater hands it to the wrapper and keeps a plain reference to it, to play the
// updater's side and read its counters. The reference is taken before the move, which leaves the
// unique_ptr null, and is used only while the wrapper lives.
class AppUpdaterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mirrorsTheUpdaterFromTheStart()
    {
        auto scripted = std::make_unique<ScriptedUpdater>();
        // Differs from the field's default and is set before the wrapper exists, so no change
        // signal announces it: the wrapper can only learn it by reading the updater.
        scripted->downloads = true;
        ScriptedUpdater &updater = *scripted;
        AppUpdater wrapper(std::move(scripted));
        QVERIFY(wrapper.canCheckForUpdates());
        QVERIFY(wrapper.automaticallyChecksForUpdates());
        QVERIFY(wrapper.automaticallyDownloadsUpdates());
        // Reading the initial values writes nothing back.
        QCOMPARE(updater.checkWrites, 0);
        QCOMPARE(updater.downloadWrites, 0);
    }

    void aSwitchWritesOnceWithoutAFeedbackLoop()
    {
        auto scripted = std::make_unique<ScriptedUpdater>();
        ScriptedUpdater &updater = *scripted;
        AppUpdater wrapper(std::move(scripted));
        // Attached after construction, so only signals caused by the calls below are counted.
        QSignalSpy changed(&wrapper, &AppUpdater::automaticallyDownloadsUpdatesChanged);

        wrapper.setAutomaticallyDownloadsUpdates(true);
        QVERIFY(updater.downloads);
        QCOMPARE(updater.downloadWrites, 1);
        QCOMPARE(changed.size(), 1);

        // The same value again. The updater would count even a redundant write, so a count still
        // at 1 shows that the wrapper itself stopped it.
        wrapper.setAutomaticallyDownloadsUpdates(true);
        QCOMPARE(updater.downloadWrites, 1);
        QCOMPARE(changed.size(), 1);
    }

    void followsChangesMadeOnTheUpdaterSide()
    {
        auto scripted = std::make_unique<ScriptedUpdater>();
        ScriptedUpdater &updater = *scripted;
        AppUpdater wrapper(std::move(scripted));
        QSignalSpy checks(&wrapper, &AppUpdater::automaticallyChecksForUpdatesChanged);
        QSignalSpy canCheck(&wrapper, &AppUpdater::canCheckForUpdatesChanged);

        updater.changeChecksOnItsSide(false);
        QVERIFY(!wrapper.automaticallyChecksForUpdates());
        QCOMPARE(checks.size(), 1);
        // The mirror's setter hands the value on once; the updater already holds it, so nothing
        // comes back.
        QCOMPARE(updater.checkWrites, 1);
        QVERIFY(!updater.checks);

        // Busy and then idle takes canCheck from true to false and back, which makes the two
        // signals counted at the end.
        updater.setBusy(true);
        QVERIFY(!wrapper.canCheckForUpdates());
        updater.setBusy(false);
        QVERIFY(wrapper.canCheckForUpdates());
        QCOMPARE(canCheck.size(), 2);
    }

    void checksOnlyThroughAnUpdater()
    {
        auto scripted = std::make_unique<ScriptedUpdater>();
        ScriptedUpdater &updater = *scripted;
        AppUpdater wrapper(std::move(scripted));
        wrapper.checkForUpdates();
        QCOMPARE(updater.checkRequests, 1);

        // Without an updater a check is unavailable and requesting one does nothing, yet the
        // wrapper still holds the preference that was set on it.
        AppUpdater without(nullptr);
        QVERIFY(!without.canCheckForUpdates());
        without.checkForUpdates();
        without.setAutomaticallyChecksForUpdates(true);
        QVERIFY(without.automaticallyChecksForUpdates());
    }
};

// No window is needed here, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(AppUpdaterTest)
#include "tst_appupdater.moc"
