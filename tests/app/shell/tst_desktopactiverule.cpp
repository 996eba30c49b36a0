// Whether the desktop is in use: the main scene active and the application frontmost.
#include "companion/MacApplicationActivity.h"
#include "shell/DesktopActiveRule.h"

#include <QTest>
#include <QWindow>

class DesktopActiveRuleTest : public QObject
{
    Q_OBJECT

private:
    QList<bool> m_delivered;
    int m_activityReads = 0;

    std::unique_ptr<DesktopActiveRule> rule()
    {
        return std::make_unique<DesktopActiveRule>(
            [this]() -> MacApplicationActivity & {
                ++m_activityReads;
                return MacApplicationActivity::shared();
            },
            [this](bool active) { m_delivered.append(active); });
    }

private Q_SLOTS:
    void init()
    {
        m_delivered.clear();
        m_activityReads = 0;
        MacApplicationActivity::shared().setActive(false);
    }

    void deliversTheStartingValueOnce()
    {
        MacApplicationActivity::shared().setActive(true);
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
        MacApplicationActivity::shared().setActive(true);
        const auto desktop = rule();
        desktop->setScenePhaseActive(true);
        m_delivered.clear();

        MacApplicationActivity::shared().setActive(false);
        desktop->setScenePhaseActive(true);
        MacApplicationActivity::shared().setActive(false);
        QCOMPARE(m_delivered, QList<bool>{false});

        MacApplicationActivity::shared().setActive(true);
        QCOMPARE(m_delivered, (QList<bool>{false, true}));
    }

    void aSceneThatIsNotActiveIsNeverInUse()
    {
        MacApplicationActivity::shared().setActive(true);
        const auto desktop = rule();
        desktop->setScenePhaseActive(false);
        QCOMPARE(m_delivered, QList<bool>{false});
        // The activity tracker is not even consulted until the scene is active.
        QCOMPARE(m_activityReads, 0);

        MacApplicationActivity::shared().setActive(false);
        MacApplicationActivity::shared().setActive(true);
        QCOMPARE(m_delivered, QList<bool>{false});

        desktop->setScenePhaseActive(true);
        QCOMPARE(m_activityReads, 1);
        QCOMPARE(m_delivered, (QList<bool>{false, true}));
    }
};

QTEST_MAIN(DesktopActiveRuleTest)
#include "tst_desktopactiverule.moc"
