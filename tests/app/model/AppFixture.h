#pragma once

#include "RunTask.h"
#include "ScriptedKeyring.h"
#include "SimFixture.h"
#include "TestClock.h"
#include "defaults/MemoryUserDefaults.h"
#include "model/AppModel.h"
#include "model/ServerWorkspace.h"
#include "support/DataFile.h"
#include "text/UuidText.h"

#include <QTemporaryDir>
#include <QTest>

// An application model on in-memory defaults, a scripted keyring and a test clock, with a
// simulator to connect to, and a data folder of its own.
struct AppFixture
{
    QTemporaryDir dataFolder;
    SimFixture sim;
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    std::shared_ptr<ScriptedKeyring> keyring = std::make_shared<ScriptedKeyring>();
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    std::unique_ptr<AppModel> model;
    // Given to each model start() builds, as the application does, right after it is built.
    AppModel::PushServicesSource pushServices;

    AppFixture() { qputenv("XDG_DATA_HOME", dataFolder.path().toUtf8()); }
    // The model's files land before their folder goes.
    ~AppFixture()
    {
        model.reset();
        DataFile::waitForAllWrites();
    }

    // Builds the model and waits until it has loaded the saved connections.
    void start()
    {
        model = std::make_unique<AppModel>(defaults, CredentialStore(keyring), clock);
        if (pushServices)
            model->setPushServices(pushServices);
        QVERIFY(spinUntil([&] { return !model->isLoadingConnections(); }));
    }

    // A saved connection to the simulator, its credentials in the keyring.
    ServerConnection addSavedConnection(const QString &name, const ServerCredentials &credentials)
    {
        ServerConnection connection = sim.connection();
        connection.name = name;
        QList<ServerConnection> saved = storedConnections();
        saved.append(connection);
        storeConnections(saved);
        keyring->items.insert(credentialItem(connection.id), credentials.toJson().toJson());
        return connection;
    }

    void storeConnections(const QList<ServerConnection> &connections)
    {
        JSONArray records;
        for (const ServerConnection &connection : connections)
            records.append(connection.toJson());
        defaults->setValue(QStringLiteral("connections"), JSONValue(records).toJson());
    }

    QList<ServerConnection> storedConnections() const
    {
        QList<ServerConnection> connections;
        const QVariant stored = defaults->value(QStringLiteral("connections"));
        if (!stored.isValid())
            return connections;
        for (const JSONValue &record : JSONValue::parse(stored.toByteArray()).array())
            connections.append(ServerConnection::fromJson(record));
        return connections;
    }

    static QString credentialItem(const QUuid &connectionID)
    {
        return CredentialStore::service + u'/' + CredentialStore::account(connectionID);
    }

    // The current server with its bots read.
    ServerWorkspace *loadedServer()
    {
        ServerWorkspace *server = model->currentServer();
        if (server)
            runTask(server->refreshProfiles(false, CancellationToken()));
        return server;
    }
};
