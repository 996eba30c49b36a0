#pragma once

#include "PushTransport.h"
#include "async/LifetimeGuard.h"
#include "defaults/UserDefaults.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QList>

#include <memory>

// The application's side of UnifiedPush over D-Bus (the "connector"): it exports
// org.unifiedpush.Connector1 and Connector2 at /org/unifiedpush/Connector under the application's
// bus name, registers with a distributor (a bus name starting "org.unifiedpush.Distributor.")
// with its own random token, and takes the endpoint and the pushes the distributor sends back.
// Calls that carry another token, or that do not come from the distributor it registered with,
// are ignored. The token, the distributor and the endpoint are kept in the user defaults, so that
// whichever process owns the bus name (the application or its notification service) takes the
// same registration's pushes. The distributor's bus name is watched: its going and coming back
// are told as serviceChanged.
class UnifiedPushConnector : public PushTransport
{
    Q_OBJECT

public:
    static constexpr char objectPath[] = "/org/unifiedpush/Connector";
    static constexpr char distributorPrefix[] = "org.unifiedpush.Distributor.";

    // Calls that reach the exported interfaces.
    struct Call
    {
        enum class Kind { message, newEndpoint, unregistered };
        Kind kind = Kind::message;
        // The caller's unique bus name.
        QString sender;
        QString token;
        QString endpoint;
        QByteArray message;
    };

    // `applicationName` is the bus name the application owns (the distributor calls it back
    // there); `description` is what the distributor shows of the registration.
    UnifiedPushConnector(QDBusConnection connection, QString applicationName, QString description,
        std::shared_ptr<UserDefaults> defaults, QObject *parent = nullptr);
    ~UnifiedPushConnector() override;

    // Puts the connector on the bus. Call it before claiming the application's bus name, so that
    // a call that starts the process finds it. False when the path is taken.
    bool exportObject();

    std::optional<QString> endpoint() const override;
    QCoro::Task<void> registerForPushes(CancellationToken token = {}) override;
    // The distributor of the latest registration.
    std::optional<QString> distributor() const;

    // Takes one call of the exported interfaces; calls are handled one after the other, in order.
    void receive(Call call);

private:
    QCoro::Task<void> handleCalls(CancellationToken alive);
    QCoro::Task<bool> comesFromDistributor(QString sender, CancellationToken token);
    QCoro::Task<QStringList> distributors(CancellationToken token);
    QCoro::Task<bool> speaksVersion2(QString distributor, CancellationToken token);
    std::optional<QString> stored(const QString &key) const;
    void apply(const Call &call);
    // Drops the stored endpoint, telling of it when there was one.
    void forgetEndpoint();

    // Watches the stored distributor's name, or none.
    void watchDistributor();

    QDBusConnection m_connection;
    QDBusServiceWatcher *m_watcher;
    QString m_applicationName;
    QString m_description;
    std::shared_ptr<UserDefaults> m_defaults;
    QObject *m_exported = nullptr;
    QList<Call> m_calls;
    bool m_handling = false;
    LifetimeGuard m_lifetime;
};
