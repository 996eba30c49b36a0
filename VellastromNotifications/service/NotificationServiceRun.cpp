/*
 * Gives one push to a NotificationService and waits for the content it delivers, while a detached
 * timer tells the same service when its time is up.
 */
#include "service/NotificationServiceRun.h"

#include "service/NotificationService.h"

#include "async/Completion.h"
#include "async/Detach.h"
#include "errors/JsonError.h"
#include "text/UuidText.h"

namespace {

QCoro::Task<void> expireAfter(std::shared_ptr<NotificationService> service, std::shared_ptr<Clock> clock,
    Clock::Duration timeLimit, CancellationToken token)
{
    co_await clock->sleep(timeLimit, token);
    service->serviceTimeWillExpire();
}

} // namespace

QCoro::Task<NotificationContent> runNotificationService(std::shared_ptr<PushIdentityStore> store,
    NotificationContent request, std::shared_ptr<Clock> clock, Clock::Duration timeLimit)
{
    const auto service = std::make_shared<NotificationService>(std::move(store));
    const Completion<NotificationContent> delivered;
    const CancellationSource deadline;
    // The timer starts before the push is handed over, so the limit covers all of the service's
    // work. It shares ownership of the service, which is therefore still there when the sleep
    // ends.
    detach(expireAfter(service, std::move(clock), timeLimit, deadline.token()), {});
    service->didReceive(
        std::move(request), [delivered](NotificationContent content) { delivered.resolve(std::move(content)); });
    NotificationContent content = co_await delivered.wait();
    deadline.cancel();
    co_return content;
}

NotificationContent notificationRequest(const QByteArray &push)
{
    NotificationContent request;
    request.identifier = newUuidText();
    try {
        request.userInfo = JSONValue::parse(push);
    } catch (const JsonError &) { }
    // Catches valid JSON of another kind as well: the bytes [1] parse without an error, yet end as
    // an empty object here.
    if (!request.userInfo.isObject())
        request.userInfo = JSONObject();
    return request;
}
