#pragma once

#include "SimServer.h"
#include "api/DashboardServer.h"

#include <QUuid>

#include <memory>

// A voderi-sim on loopback with one token, one password user and two bots, and helpers to
// connect a DashboardServer to it.
struct SimFixture
{
    static constexpr auto token = "sim-token-7f3a";
    static constexpr auto username = "ann";
    static constexpr auto password = "pw-91c2";

    std::unique_ptr<SimServer> sim;

    SimFixture();
    // Hands the secrets of this simulator to SecretLog.
    ~SimFixture();

    ServerConnection connection() const;
    static ServerCredentials tokenCredentials();
    static ServerCredentials passwordCredentials();
    std::shared_ptr<DashboardServer> server(const ServerCredentials &credentials = tokenCredentials()) const;
};
