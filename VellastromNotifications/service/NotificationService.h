#pragma once

#include "service/NotificationContent.h"

#include "async/LifetimeGuard.h"
#include "companion/PushDestination.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class PushIdentityStore;

// Rewrites one pushed notification before it is shown: opens the envelope it carries with the
// identity stored for its key id and shows the preview's title and body (or the text of its kind),
// or a generic text when it cannot be opened or time runs out first. Records every outcome for the
// application. It never contacts a server and never changes the push's user info.
class NotificationService
{
public:
    static constexpr char genericTitle[] = "Vellastrom";
    static constexpr char genericBody[] = "Open Vellastrom to view an encrypted notification.";

    using ContentHandler = std::function<void(NotificationContent)>;

    explicit NotificationService(std::shared_ptr<PushIdentityStore> store);

    // Handles the request; the handler gets the final content exactly once, from this or from
    // serviceTimeWillExpire(), whichever comes first.
    void didReceive(NotificationContent request, ContentHandler handler);
    // Time is up: the generic content goes to a handler that still waits.
    void serviceTimeWillExpire();

    // The thread of a destination's chat: the lower-case hexadecimal SHA-256 of its server id,
    // device id, profile id and session id joined by ":".
    static QString threadIdentifier(const PushDestination &destination);
    // What a request shows when its push cannot be opened.
    static NotificationContent genericContent(const NotificationContent &request);

private:
    QCoro::Task<void> handle(NotificationContent request, CancellationToken alive);
    QCoro::Task<void> deliver(NotificationContent content, QString result, std::exception_ptr failure);

    std::shared_ptr<PushIdentityStore> m_store;
    ContentHandler m_handler;
    std::optional<NotificationContent> m_fallback;
    LifetimeGuard m_lifetime;
};
