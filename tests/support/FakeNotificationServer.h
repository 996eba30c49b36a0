#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A desktop notification server (org.freedesktop.Notifications) on a test's bus, on its own
// connection: records every Notify and CloseNotification, gives out ids from 1 up, and emits
// ActionInvoked and NotificationClosed when a test clicks or closes a notification.
class FakeNotificationServer : public QObject
{
    Q_OBJECT

public:
    struct Notification
    {
        quint32 id = 0;
        QString appName;
        quint32 replacesID = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        qint32 expireTimeout = 0;
    };

    // The capabilities it announces; "body-markup" or "body-hyperlinks" makes a client escape its
    // body text.
    explicit FakeNotificationServer(QDBusConnection connection,
        QStringList capabilities = {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("sound")});
    ~FakeNotificationServer() override;

    bool isReady() const { return m_ready; }
    // Calls as "GetCapabilities", "Notify", "CloseNotification", in order.
    const QStringList &calls() const { return m_calls; }
    const QList<Notification> &notifications() const { return m_notifications; }
    const QList<quint32> &closed() const { return m_closed; }

    // The user clicks the notification (action "default") or another of its actions; a token
    // goes first as ActivationToken.
    void invokeAction(
        quint32 id, const QString &actionKey = QStringLiteral("default"), const QString &activationToken = {});
    void closeNotification(quint32 id, quint32 reason);

    // For the adaptor.
    quint32 notify(Notification notification);
    void close(quint32 id);
    QStringList capabilities();

private:
    void emitSignal(const QString &name, const QVariantList &arguments);

    QDBusConnection m_connection;
    QStringList m_capabilities;
    bool m_ready = false;
    QObject m_exported;
    QStringList m_calls;
    QList<Notification> m_notifications;
    QList<quint32> m_closed;
    quint32 m_lastID = 0;
};
