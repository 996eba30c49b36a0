#pragma once

#include "service/NotificationContent.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>

class NotificationCenter;
class PushIdentityStore;

// Decides how a notification shows while the application runs, and opens the chat of a clicked
// one. A push is opened again here: it shows only when it carries the text its envelope gives it;
// otherwise a local replacement with that text takes its place. It shows nothing when its chat is
// on screen or it cannot be opened, and a relay enrollment push goes to the relay client unseen.
class NotificationDelegate : public QObject
{
    Q_OBJECT

public:
    // The identifier of a local replacement starts with this, followed by the push's event id.
    static constexpr char replacementPrefix[] = "vellastrom.preview.";

    NotificationDelegate(
        NotificationCenter *center, std::shared_ptr<PushIdentityStore> store, QObject *parent = nullptr);

    // Whether the notification shows (with its sound), as the desktop's banner and in its list.
    QCoro::Task<bool> willPresent(NotificationContent content);
    // The user clicked a notification with this user info: its chat opens, now or once the
    // application model can open it, in the window brought forward with the notification
    // server's activation token (empty for none).
    QCoro::Task<void> didReceive(JSONValue userInfo, QString activationToken = {});

private:
    QPointer<NotificationCenter> m_center;
    std::shared_ptr<PushIdentityStore> m_store;
};
