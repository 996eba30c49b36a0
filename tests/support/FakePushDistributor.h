#pragma once

#include "http/HttpServer.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <chrono>

// A UnifiedPush distributor on a test's bus (its own connection), named
// "org.unifiedpush.Distributor.fake": it answers Register and Unregister (version 1, and
// version 2 when asked), records every call, and gives each registration an endpoint on a
// loopback HTTP listener whose POSTs it hands to the connector as Message. Tests also send
// NewEndpoint, Message and Unregistered themselves. Everything it sends goes to the connector's
// bus name, so a connector that is not running is started by the bus.
class FakePushDistributor : public QObject
{
    Q_OBJECT

public:
    static constexpr char busName[] = "org.unifiedpush.Distributor.fake";

    struct Registration
    {
        QString service;
        QString token;
        QString description;
    };

    // Takes the name on the connection and starts the endpoint listener. With `version2` it also
    // exports org.unifiedpush.Distributor2 (and answers through it in its dictionary form).
    FakePushDistributor(QDBusConnection connection, bool version2 = false);
    ~FakePushDistributor() override;

    bool isReady() const { return m_ready; }
    // Calls as "Register", "Register2", "Unregister", "Unregister2", in order.
    const QStringList &calls() const { return m_calls; }
    const QList<Registration> &registrations() const { return m_registrations; }
    // The endpoint of a token: http://127.0.0.1:<port>/push/<n>.
    QUrl endpoint(const QString &token) const;
    // Pushes that reached the endpoint, as posted.
    const QList<QByteArray> &posted() const { return m_posted; }

    // The next registrations are refused with the reason (none accepts again).
    void refuseRegistrations(const QString &reason) { m_refusal = reason; }
    // The next registrations are answered this late (version 1); registered only then.
    void answerAfter(std::chrono::milliseconds delay) { m_answerDelay = delay; }
    std::chrono::milliseconds answerDelay() const { return m_answerDelay; }
    // Calls to Register that have not been answered yet.
    int unansweredRegistrations() const { return m_unanswered; }

    // Calls on the connector's bus name, in version 1 unless the connector registered through
    // version 2.
    void sendNewEndpoint(const Registration &registration, const QUrl &endpoint);
    void sendMessage(const Registration &registration, const QByteArray &message);
    void sendUnregistered(const Registration &registration);

    // Handles the exported interfaces' calls (public for the adaptors).
    std::pair<QString, QString> registerConnector(
        const QString &service, const QString &token, const QString &description, bool version2);
    // Answers a version 1 registration once the answer delay has passed.
    void answerLater(const QDBusMessage &call);
    void unregisterConnector(const QString &token, bool version2);

private:
    void send(const Registration &registration, const QString &method, const QVariantList &version1,
        const QVariantMap &version2);
    void receivePost(const HttpRequest &request, const HttpResponder &responder);

    QDBusConnection m_connection;
    bool m_version2;
    bool m_ready = false;
    QObject m_exported;
    HttpServer m_endpoints;
    QStringList m_calls;
    QList<Registration> m_registrations;
    QStringList m_version2Tokens;
    QList<QByteArray> m_posted;
    QString m_refusal;
    std::chrono::milliseconds m_answerDelay{0};
    int m_unanswered = 0;
};
