/*
 * Fills the service table a companion works with from the shared push state. The store and the
 * environment are read once, here, while the token, the failure and the registration count are
 * looked up at each call.
 */
#include "companion/StandardPushServices.h"

#include "async/Clock.h"
#include "companion/ManagedRelayService.h"
#include "companion/PushNotifications.h"

CompanionModel::PushServices standardPushServices(std::shared_ptr<Clock> clock)
{
    PushNotifications &push = PushNotifications::instance();
    CompanionModel::PushServices services;
    services.relay = &ManagedRelayService::shared();
    // Null until PushNotifications::setServices has run, so that call has to come first.
    services.identities = push.identityStore();
    services.deviceToken = [] { return PushNotifications::instance().deviceToken(); };
    services.environment = PushNotifications::pushEnvironment();
    services.refresh = [] { return PushNotifications::instance().refresh(); };
    services.pushServiceFailure = [](quint64 since) { return PushNotifications::instance().failureSince(since); };
    services.pushServiceRegistrations = [] { return PushNotifications::instance().registrationCount(); };
    // Notifications may be shown when a notification server answers on the bus; the refresh asks.
    services.authorize = []() -> QCoro::Task<bool> {
        PushNotifications &notifications = PushNotifications::instance();
        co_await notifications.refresh();
        // Read after the wait, because refresh() is what brings the authorization up to date.
        co_return notifications.authorization() == PushNotifications::Authorization::authorized;
    };
    services.clock = std::move(clock);
    return services;
}
