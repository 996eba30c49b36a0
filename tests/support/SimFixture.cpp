/*
 * Seeds an in-process simulator, starts it listening, and builds dashboard clients whose address
 * comes from that running simulator. Connections can be made as soon as the constructor ends. The
 * secrets are handed on in the destructor, while the simulator can still list those it issued.
 */
#include "SimFixture.h"

#include "SecretLog.h"

SimFixture::SimFixture()
{
    // The user and the token must equal the constants `username`, `password` and `token` in the
    // header, or the credentials built from them would not match this simulator.
    const JSONValue seed = JSONValue::parse(R"({
        "users": [{"username": "ann", "password": "pw-91c2"}],
        "tokens": ["sim-token-7f3a"],
        "profiles": [
            {"name": "coder", "display_name": "Coder", "model": "sim-large",
             "sessions": [
                {"id": "s1", "title": "First", "started_at": 1000, "last_active": 1100},
                {"id": "s2", "title": "Second", "started_at": 2000, "last_active": 2100}
             ]},
            {"name": "writer"}
        ]
    })");
    sim = std::make_unique<SimServer>(SimData::fromSeed(seed));
    sim->listen();
}

SimFixture::~SimFixture()
{
    SecretLog::addSecrets(sim->issuedSecrets()
        + QStringList{QString::fromLatin1(token), QString::fromLatin1(password), QStringLiteral("voderi_session")});
}

ServerConnection SimFixture::connection() const
{
    // Each call makes a new id, so two servers of one fixture differ in id but share the address.
    return ServerConnection{QUuid::createUuid(), QStringLiteral("sim"), sim->baseUrl().toString()};
}

ServerCredentials SimFixture::tokenCredentials()
{
    return ServerCredentials{ServerCredentials::Method::token, {}, {}, QString::fromLatin1(token)};
}

ServerCredentials SimFixture::passwordCredentials()
{
    return ServerCredentials{
        ServerCredentials::Method::password, QString::fromLatin1(username), QString::fromLatin1(password), {}};
}

std::shared_ptr<DashboardServer> SimFixture::server(const ServerCredentials &credentials) const
{
    return DashboardServer::create(connection(), credentials);
}
