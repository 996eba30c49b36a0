/*
 * Decides whether a notification shows, and passes clicked ones on to PushNotifications. Both
 * paths first open the push from its user info: one that cannot be opened is not shown, while a
 * click on it still goes on without a destination. When the opened push calls for another title or
 * body, willPresent adds a replacement to the center and refuses the original. The replacement
 * comes back through willPresent in turn.
 */
#include "companion/NotificationDelegate.h"

#include "companion/NotificationCenter.h"
#include "companion/PushNotifications.h"
#include "identity/PushIdentityStore.h"
#include "service/NotificationService.h"

#include "errors/CancelledError.h"
#include "errors/Error.h"
#include "errors/JsonError.h"

using namespace Qt::StringLiterals;

namespace {

// The push opened with this process's identities; none when it cannot be.
QCoro::Task<std::optional<DecryptedPushNotification>> opened(
    std::shared_ptr<PushIdentityStore> store, JSONValue userInfo)
{
    // Awaited inside the try, so that errors raised while opening are caught here and not in the
    // caller.
    try {
        co_return co_await store->openNotification(std::move(userInfo));
    } catch (const CancelledError &) {
        // Cancellation must reach the caller and not pass for an unreadable push, so it is caught
        // ahead of the general case.
        throw;
    } catch (const Error &) {
        co_return std::nullopt;
    }
}

} // namespace

NotificationDelegate::NotificationDelegate(
    NotificationCenter *center, std::shared_ptr<PushIdentityStore> store, QObject *parent)
    : QObject(parent)
    , m_center(center)
    , m_store(std::move(store))
{ }

QCoro::Task<bool> NotificationDelegate::willPresent(NotificationContent content)
{
    // Refers to the parameter, which lives in the coroutine's frame and so stays valid across the
    // waits below.
    const JSONValue &userInfo = content.userInfo;
    PushNotifications &notifications = PushNotifications::instance();
    if (userInfo.isObject() && userInfo.object().contains(QLatin1String(PushNotifications::relayEnrollmentKey))) {
        if (const PushNotifications::EnrollmentHandler enroll = notifications.enrollmentHandler()) {
            try {
                co_await enroll(userInfo);
            } catch (const CancelledError &) {
                throw;
            } catch (const Error &) { }
        }
        // An enrollment push is not shown, whether or not a handler was set or succeeded.
        co_return false;
    }
    const QPointer<NotificationCenter> center = m_center;
    const std::optional<DecryptedPushNotification> push = co_await opened(m_store, userInfo);
    if (!push)
        co_return false;
    // Without a handler no chat counts as open, and the notification goes on.
    if (const PushNotifications::IsOpenHandler isOpen = notifications.isOpen(); isOpen && isOpen(push->destination))
        co_return false;
    const QString title = push->preview ? push->preview->title : QString::fromLatin1(NotificationService::genericTitle);
    const QString body = push->preview ? push->preview->body : push->destination.notificationBody();
    // This ends the round trip of a replacement. A push titled "A" whose preview says "B" is
    // replaced by one titled "B"; on its return "B" equals "B" and it shows. Without this test
    // each replacement would call for another.
    if (content.title == title && content.body == body)
        co_return true;

    // The envelope goes along, so that the replacement opens (and is clicked) like the push.
    const JSONValue &envelope = userInfo[QLatin1String(PushIdentityStore::envelopeKey)];
    JSONValue carried;
    try {
        // With no envelope to carry along, the original is shown as it came.
        if (!envelope.isObject())
            co_return true;
        carried = JSONValue::parse(envelope.toJson());
    } catch (const JsonError &) {
        co_return true;
    }
    NotificationContent replacement;
    // Derived from the event, so replacements for the same event share one identifier.
    replacement.identifier = QLatin1String(replacementPrefix) + push->destination.eventID;
    replacement.title = title;
    replacement.body = body;
    replacement.playsSound = true;
    replacement.userInfo = JSONObject{{QString::fromLatin1(PushIdentityStore::envelopeKey), carried}};
    if (!center)
        co_return true;
    try {
        co_await center->add(std::move(replacement));
    } catch (const CancelledError &) {
        throw;
    } catch (const Error &) {
        // The replacement could not be put up, so the original is let through rather than showing
        // nothing.
        co_return true;
    }
    co_return false;
}

QCoro::Task<void> NotificationDelegate::didReceive(JSONValue userInfo, QString activationToken)
{
    const std::optional<DecryptedPushNotification> push = co_await opened(m_store, std::move(userInfo));
    std::optional<PushDestination> destination;
    if (push)
        destination = push->destination;
    // Called without a destination too, so the activation token is passed on even when the push
    // could not be opened.
    co_await PushNotifications::instance().receive(std::move(destination), std::move(activationToken));
}
