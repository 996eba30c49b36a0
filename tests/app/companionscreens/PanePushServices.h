#pragma once

#include "PushEndpoint.h"
#include "ScriptedSecretItems.h"
#include "SimRelay.h"
#include "SimServer.h"
#include "async/Clock.h"
#include "companion/CompanionModel.h"
#include "companion/ManagedRelayService.h"
#include "companion/PushPermissionError.h"
#include "identity/PushIdentityStore.h"

#include <memory>
#include <optional>

// Push services for the pane's companion in place of the application's: voderi-sim's relay, a
// push endpoint on loopback that takes the relay's proofs, identities in a scripted keyring, and
// the permission and device token the test sets.
struct PanePushServices
{
    std::unique_ptr<ManagedRelayService> relayClient;
    std::unique_ptr<PushEndpoint> endpoint;
    std::shared_ptr<PushIdentityStore> identities = std::make_shared<PushIdentityStore>(
        std::make_shared<ScriptedSecretItems>(), QStringLiteral("tests.pane.push"));
    std::optional<QString> deviceToken;
    // Whether notifications may be shown; none makes the request itself fail.
    std::optional<bool> permission = true;
    // Why this computer has no push endpoint; none while the push service works.
    std::optional<QString> pushServiceFailure;

    explicit PanePushServices(SimServer &sim)
    {
        relayClient = std::make_unique<ManagedRelayService>(
            ManagedRelayService::Options{sim.relayUrl(), std::make_shared<ScriptedSecretItems>()});
        endpoint = std::make_unique<PushEndpoint>(*relayClient);
        deviceToken = endpoint->token();
    }

    void installInto(CompanionModel *companion)
    {
        CompanionModel::PushServices services;
        services.relay = relayClient.get();
        services.identities = identities;
        services.deviceToken = [this] { return deviceToken; };
        services.environment = QStringLiteral("sandbox");
        services.refresh = []() -> QCoro::Task<void> { co_return; };
        services.pushServiceFailure = [this](quint64) { return pushServiceFailure; };
        services.authorize = [this]() -> QCoro::Task<bool> {
            if (!permission)
                throw PushPermissionError();
            co_return *permission;
        };
        services.clock = Clock::system();
        companion->setPushServices(std::move(services));
    }
};
