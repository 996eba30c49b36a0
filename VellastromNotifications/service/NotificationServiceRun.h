#pragma once

#include "service/NotificationContent.h"

#include "async/Clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

class PushIdentityStore;

// How long the notification service may take over one push before its generic text is shown.
inline constexpr std::chrono::seconds notificationServiceTimeLimit{30};

// Runs the notification service on one push as the desktop's stand-in for the platform that
// starts it: its time runs out after the limit on the clock. Ends with the content it delivered.
QCoro::Task<NotificationContent> runNotificationService(std::shared_ptr<PushIdentityStore> store,
    NotificationContent request, std::shared_ptr<Clock> clock,
    Clock::Duration timeLimit = notificationServiceTimeLimit);

// The request for a push's bytes: a fresh identifier and the push's JSON object as its user info
// (an empty object when the bytes are not one).
NotificationContent notificationRequest(const QByteArray &push);
