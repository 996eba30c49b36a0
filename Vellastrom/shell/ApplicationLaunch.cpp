#include "shell/ApplicationLaunch.h"

#include "companion/NotificationAppDelegate.h"
#include "shell/VoderiApp.h"

#include <QCoreApplication>

namespace {

// The instance that holds the name may quit between our claim and the hand-over: the name is
// claimed again, as often as this.
constexpr int handOverAttempts = 3;

} // namespace

QCoro::Task<void> launch(VoderiApp &app, LaunchRequest request)
{
    NotificationAppDelegate &delegate = app.notificationDelegate();
    delegate.configureNotifications();
    for (int attempt = 0; attempt < handOverAttempts; ++attempt) {
        if (co_await delegate.claimBusName() != NotificationAppDelegate::BusNameClaim::heldElsewhere)
            break;
        if (co_await delegate.handOver(request.push, request.activationToken)) {
            QCoreApplication::exit(0);
            co_return;
        }
    }
    app.start();
    if (!app.mainWindow()) {
        QCoreApplication::exit(1);
        co_return;
    }
    if (request.push)
        delegate.openPush(*request.push, request.activationToken);
}
