// Whether the desktop is in use: the main scene active and the application frontmost.
#include "companion/ApplicationActivity.h"
#include "shell/DesktopActiveRule.h"

#include <QTest>
#include <QWindow>

// Drives the rule through its two inputs, the scene phase (set directly or followed from a watched
// window) and the application's activity, and records each value it delivers. Comparing the whole
// list checks the order of the values and also that none was repeated. The activity object is
// shared by all the tests, so init puts it back to inactive before each one.
class DesktopActiveRuleTest : public QObject
{
    Q_OBJECT

private:
    QList<bool> m_delivered;
    int m_activityReads = 0;

    // Both callbacks capture this test object, so the rule must not outlive it; each test keeps
    // its rule in a local.
    std::unique_ptr<DesktopActiveRule> rule()
    {
        return std::make_unique<DesktopActiveRule>(
            [this]() -> ApplicationActivity & {
                ++m_activityReads;
                return ApplicationActivity::shared();
            },
            [this](bool active) { m_delivered.append(active); });
    }

private Q_SLOTS:
    void init()
    {
        m_delivered.clear();
        m_activityReads = 0;
        ApplicationActivity::shared().setActive(false);
    }

    void deliversTheStartingValueOnce()
    {
        ApplicationActivity::shared().setActive(true);
        QWindow window;
        window.show();
        const auto desktop = rule();
        desktop->watch(&window);
        QCOMPARE(m_delivered, QList<bool>{true});

        window.hide();
        QCOMPARE(m_delivered, (QList<bool>{true, false}));
    }

    void losingTheFocusReportsInactiveOnce()
    {
        ApplicationActivity::shared().setActive(true);
        const auto desktop = rule();
        desktop->setScenePhaseActive(true);
        // Drops the starting value, so the lists below hold only what the later changes deliver.
        m_delivered.clear();

        ApplicationActivity::shared().setActive(false);
        // Neither repeating the active phase nor the second inactive report changes the outcome,
        // so a single false is expected.
        desktop->setScenePhaseActive(true);
        ApplicationActivity::shared().setActive(false);
        QCOMPARE(m_delivered, QList<bool>{false});

        ApplicationActivity::shared().setActive(true);
        QCOMPARE(m_delivered, (QList<bool>{false, true}));
    }

    void aSceneThatIsNotActiveIsNeverInUse()
    {
        ApplicationActivity::shared().setActive(true);
        const auto desktop = rule();
        desktop->setScenePhaseActive(false);
        QCOMPARE(m_delivered, QList<bool>{false});
        // The activity tracker is not even consulted until the scene is active.
        QCOMPARE(m_activityReads, 0);

        // The activity changes while the scene is inactive, and nothing is delivered. The read
        // count of 1 further down belongs to the scene becoming active.
        ApplicationActivity::shared().setActive(false);
        ApplicationActivity::shared().setActive(true);
        QCOMPARE(m_delivered, QList<bool>{false});

        desktop->setScenePhaseActive(true);
        QCOMPARE(m_activityReads, 1);
        QCOMPARE(m_delivered, (QList<bool>{false, true}));
    }
};

// The first test shows a QWindow, which needs the GUI application this macro creates.
QTEST_MAIN(DesktopActiveRuleTest)
#include "tst_desktopactiverule.moc"
