// Shows the settings window's companion pane in each of its states, in light and dark, and saves
// screenshots to the folder given as the first argument: the window as it opens, and stretched to
// show the whole pane; a second argument keeps the states whose names start with it. Run it under a
// display (xvfb-run):
//   scripts/test-env build/test/tests/app/companionscreens/companion_gallery /tmp/companion-shots
#include "CompanionPaneFixture.h"
#include "DesktopPalette.h"
#include "companion/PushNotifications.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickStyle>

#include <functional>

using namespace Qt::StringLiterals;
using QuickTestSupport::click;
using QuickTestSupport::findItem;
using QuickTestSupport::findObject;
using QuickTestSupport::isShown;

namespace {

// Spins until the condition holds or 15 seconds have passed, and tells which. The state callbacks
// drop the result, so a condition that is not met in time delays the run but does not end it: the
// screenshot is then taken of whatever the pane shows.
bool waitFor(const std::function<bool()> &condition)
{
    return spinUntil(condition, std::chrono::seconds(15));
}

// Counterpart of the fixture's clickEnabled() for use outside a test: a control that stays hidden
// or disabled gives a warning and the run goes on. isShown() is asked first, so the item is not
// dereferenced while it is not on screen.
void clickWhenShown(const QString &objectName)
{
    if (waitFor([&] { return isShown(objectName) && findItem(objectName)->isEnabled(); })) {
        // The order matters: scrolling moves the item, and a click aimed before it has come to
        // rest could land beside it.
        scrollIntoView(findItem(objectName));
        waitForLayout(findItem(objectName));
        click(findItem(objectName));
    } else
        qWarning("companion_gallery: %s did not show", qPrintable(objectName));
}

// Brings the notification section into view.
void showNotifications()
{
    // Unlike clickWhenShown(), gives no warning if the section does not show; the pane then stays
    // scrolled as it was.
    if (waitFor([] { return isShown(u"companion.notifications"_s); })) {
        scrollIntoView(findItem(u"companion.notifications"_s));
        waitForLayout(findItem(u"companion.notifications"_s));
    }
}

// Turns notifications on with the pane's switch and accepts the plain-http confirmation.
void turnOnNotifications()
{
    // Callers run usePushServices() first, so that the companion registers with the simulator's
    // relay and not through the application's own services. The second call does its own waiting
    // for the confirmation to come up.
    clickWhenShown(u"companion.notifications"_s);
    clickWhenShown(u"companion.plainHttp.confirm"_s);
}

// One picture of the gallery. `before` runs while the fixture has a simulator but no application
// yet, so it may use sim and plugin() but not model() or companion(); `after` runs once open() has
// returned.
struct State
{
    // Both the stem of the file names and what the prefix argument is matched against: "install"
    // keeps installing and installed, but not not-installed.
    QString name;
    // Prepares the simulator before the pane opens.
    std::function<void(CompanionPaneFixture &)> before;
    // Brings the open pane into the state.
    std::function<void(CompanionPaneFixture &)> after;
};

QList<State> states()
{
    // main() calls both callbacks unconditionally, and calling an empty std::function throws, so a
    // state with nothing to do needs this no-op.
    const auto nothing = [](CompanionPaneFixture &) {};
    return {
        {u"not-installed"_s, [](CompanionPaneFixture &f) { f.plugin().setInstalled(false); }, nothing},
        {u"installing"_s,
            [](CompanionPaneFixture &f) {
                f.plugin().setInstalled(false);
                // Holds back the install reply so that the progress is still on screen when the
                // picture is taken. For the same reason this state does not call settle(), which
                // waits for the installation to end.
                f.sim->injectFault(SimFault::delay(60000), 1, u"api/dashboard/agent-plugins/install"_s);
            },
            [](CompanionPaneFixture &) {
                clickWhenShown(u"companion.install"_s);
                clickWhenShown(u"companion.install.confirm"_s);
                waitFor([] { return isShown(u"companion.installationProgress"_s); });
            }},
        {u"installed"_s, [](CompanionPaneFixture &f) { f.plugin().setInstalled(false); },
            [](CompanionPaneFixture &f) {
                clickWhenShown(u"companion.install"_s);
                clickWhenShown(u"companion.install.confirm"_s);
                // Seeing the progress first proves that the installation has begun; settle() alone
                // could return at once, before isInstalling() has turned true.
                waitFor([] { return isShown(u"companion.installationProgress"_s); });
                f.settle();
            }},
        {u"current"_s, nothing, nothing},
        {u"outdated"_s,
            [](CompanionPaneFixture &f) {
                f.plugin().capabilities() = withMember(f.plugin().capabilities(), u"push_preview"_s, std::nullopt);
                // The tag and the bare ampersands make it visible in the picture whether the
                // reason is shown literally or read as markup.
                f.plugin().setRestartAvailable(false, u"Runs under <i>systemd</i> & Q&A; restart it with systemctl."_s);
            },
            nothing},
        {u"bootstrap"_s,
            [](CompanionPaneFixture &f) {
                f.plugin().capabilities() = withMember(f.plugin().capabilities(), u"updater"_s, std::nullopt);
                // Starts from the capabilities the line above stored, so both changes hold.
                f.plugin().capabilities() = withMember(f.plugin().capabilities(), u"lifecycle"_s, std::nullopt);
            },
            nothing},
        {u"restarting"_s, [](CompanionPaneFixture &f) { f.sim->gatewayRestart().setScript({.runningPolls = -1}); },
            [](CompanionPaneFixture &) {
                clickWhenShown(u"companion.restartGateway"_s);
                clickWhenShown(u"companion.restartGateway.confirm"_s);
                // No settle() here either: it would wait for isRestarting() to turn false, and the
                // progress is what this state shows.
                waitFor([] { return isShown(u"companion.restartProgress"_s); });
            }},
        {u"failure"_s,
            [](CompanionPaneFixture &f) {
                f.plugin().setInstalled(false);
                // Has an escaped ampersand beside a bare one: shown as plain text, "&amp;" keeps
                // all five characters, while rich text would turn it into "&".
                f.plugin().setInstallReply(
                    JSONObject{{u"ok"_s, false}, {u"error"_s, u"<img src=\"e.png\"> Disk full &amp; Q&A"_s}});
            },
            [](CompanionPaneFixture &f) {
                clickWhenShown(u"companion.install"_s);
                clickWhenShown(u"companion.install.confirm"_s);
                waitFor([] { return isShown(u"companion.error"_s); });
                f.settle();
            }},
        {u"restart-failed"_s, [](CompanionPaneFixture &f) { f.sim->gatewayRestart().setScript({.exitCode = 1}); },
            [](CompanionPaneFixture &) {
                clickWhenShown(u"companion.restartGateway"_s);
                clickWhenShown(u"companion.restartGateway.confirm"_s);
                waitFor([] { return isShown(u"companion.restartError"_s); });
            }},
        {u"conflicts"_s,
            [](CompanionPaneFixture &f) {
                // Has to come before open(), as the application finds the conflict in its stored
                // settings, and after the fixture's constructor, which deletes that settings file.
                f.storeConflictingIcons({u"coder"_s, u"writer"_s});
            },
            nothing},
        {u"notifications-off"_s, nothing, [](CompanionPaneFixture &) { showNotifications(); }},
        {u"notifications-http"_s, nothing,
            [](CompanionPaneFixture &f) {
                // Belongs in `after`: the services are installed into companion(), which is
                // reached through the running application.
                f.usePushServices();
                clickWhenShown(u"companion.notifications"_s);
                waitFor([] { return findObject(u"companion.plainHttpConfirmation"_s)->property("opened").toBool(); });
            }},
        {u"notifications-verifying"_s, nothing,
            [](CompanionPaneFixture &f) {
                // Set before the switch is clicked, or the proof could pass before the verifying
                // row is seen. Nothing releases it, so the verification stays pending for the
                // picture.
                f.usePushServices().endpoint->hold = true;
                turnOnNotifications();
                waitFor([] { return isShown(u"companion.verifying"_s); });
                showNotifications();
            }},
        {u"notifications-on"_s, nothing,
            [](CompanionPaneFixture &f) {
                f.usePushServices();
                turnOnNotifications();
                waitFor([] { return isShown(u"companion.deviceRegistered"_s); });
                showNotifications();
            }},
        {u"notifications-outcome"_s, nothing,
            [](CompanionPaneFixture &f) {
                PanePushServices &push = f.usePushServices();
                turnOnNotifications();
                waitFor([] { return isShown(u"companion.deviceRegistered"_s); });
                // The notification service has opened a push since.
                runTask(push.identities->recordExtensionDiagnostic(
                    QString::fromLatin1(ExtensionDiagnostic::decrypted), nullptr));
                // usePushServices() equips only the companion. The outcome row reads from the
                // PushNotifications singleton, so that is given the same identity store, and
                // refresh() then picks up the outcome recorded above.
                PushNotifications::instance().setServices(nullptr, nullptr, push.identities);
                runTask(PushNotifications::instance().refresh());
                waitFor([] { return isShown(u"companion.notificationDecryption"_s); });
                showNotifications();
            }},
        {u"notifications-refused"_s, nothing,
            [](CompanionPaneFixture &f) {
                // False makes the authorization answer "no"; an empty optional would make the
                // request itself throw.
                f.usePushServices().permission = false;
                turnOnNotifications();
                waitFor([] { return isShown(u"companion.notificationError"_s); });
                showNotifications();
            }},
        {u"notifications-old-plugin"_s,
            [](CompanionPaneFixture &f) {
                // Changed before open(), so that the pane's first reading of the companion already
                // lacks both members.
                for (const QString &member : {u"push_preview"_s, u"push_relay"_s})
                    f.plugin().capabilities() = withMember(f.plugin().capabilities(), member, std::nullopt);
            },
            [](CompanionPaneFixture &) { showNotifications(); }},
        {u"confirmation"_s, nothing,
            [](CompanionPaneFixture &) {
                // Stops at the question: the confirm button is not clicked, so no installation
                // starts.
                clickWhenShown(u"companion.install"_s);
                waitFor([] { return findObject(u"companion.installConfirmation"_s)->property("opened").toBool(); });
            }},
    };
}

void save(QQuickWindow *window, const QString &path)
{
    // Gives the window time to lay out and draw, which matters most after main() has resized it.
    QTest::qWait(300);
    if (!window->grabWindow().save(path))
        qWarning("companion_gallery: could not write %s", qPrintable(path));
}

} // namespace

// Returns 2 only when the folder is missing from the arguments. States that were not reached and
// pictures that could not be written show up as warnings, and the exit code is still 0.
int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(u"Fusion"_s);
    if (argc < 2) {
        qWarning("usage: companion_gallery <folder> [state name prefix]");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());
    // Without a second argument the prefix is empty and keeps every state.
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    for (const bool dark : {false, true}) {
        // Made before the fixtures and kept for the whole round, so each application starts under
        // the palette its pictures are named after.
        const DesktopPalette desktop(dark);
        for (const State &state : states()) {
            if (!state.name.startsWith(only))
                continue;
            // A new simulator and application for each state, so faults, scripts and capabilities
            // set for one do not carry over. The window pointer below is valid only until this
            // fixture goes at the end of the pass.
            CompanionPaneFixture fixture;
            state.before(fixture);
            fixture.open();
            state.after(fixture);
            QQuickWindow *window = fixture.app->settingsWindow();
            // For the state "current" in dark this leads to current-dark-window.png and, after the
            // stretch, current-dark.png.
            const QString stem = folder.filePath(state.name + (dark ? u"-dark"_s : u"-light"_s));
            save(window, stem + u"-window.png"_s);
            // Equal limits pin the height to 1000. The maximum goes first so that the minimum does
            // not exceed it in between.
            window->setMaximumHeight(1000);
            window->setMinimumHeight(1000);
            window->resize(window->width(), 1000);
            save(window, stem + u".png"_s);
        }
    }
    return 0;
}
