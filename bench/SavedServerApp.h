/*
 * The constructor fills in-memory defaults with a list of one connection and a scripted keyring
 * with that connection's token, builds an AppModel over both, and runs its loaded() task. The
 * stores are filled first, so that the model finds the connection when it loads.
 */
#pragma once

#include "RunTask.h"
#include "ScriptedKeyring.h"
#include "SimServer.h"
#include "TestClock.h"
#include "defaults/MemoryUserDefaults.h"
#include "model/AppModel.h"

#include <QUuid>

#include <memory>

// The application's model with one saved connection to a simulator, signed in with a token the
// simulator's seed lists, loaded and on a test clock.
class SavedServerApp
{
public:
    SavedServerApp(const SimServer &sim, const QString &token)
        : SavedServerApp(sim.baseUrl(), token)
    { }
    SavedServerApp(const QUrl &server, const QString &token)
        : m_defaults(std::make_shared<MemoryUserDefaults>())
        , m_keyring(std::make_shared<ScriptedKeyring>())
    {
        const ServerConnection connection{QUuid::createUuid(), QStringLiteral("Bench"), server.toString()};
        m_defaults->setValue(QStringLiteral("connections"), JSONValue(JSONArray{connection.toJson()}).toJson());
        // The key is made from the same connection id that the defaults hold. With another id, the
        // saved connection and its token would no longer belong together.
        m_keyring->items.insert(CredentialStore::service + u'/' + CredentialStore::account(connection.id),
            ServerCredentials{ServerCredentials::Method::token, {}, {}, token}.toJson().toJson());
        model = std::make_unique<AppModel>(m_defaults, CredentialStore(m_keyring), clock);
        runTask(model->loaded());
    }

    const std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    std::unique_ptr<AppModel> model;

private:
    std::shared_ptr<MemoryUserDefaults> m_defaults;
    std::shared_ptr<ScriptedKeyring> m_keyring;
};
