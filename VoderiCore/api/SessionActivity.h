#pragma once

#include "model/JSONValue.h"

#include <memory>
#include <optional>

class DashboardGateway;
class DashboardServer;

// A snapshot of a chat's running state, bound to the gateway connection and the server that
// observed it. Steering and stopping go out on that connection; a snapshot whose connection has
// closed or changed its runtime session is no longer usable.
struct SessionActivity
{
    enum class State { idle, working, waiting, starting };

    State state = State::idle;
    QString runtimeID;
    QString sessionID;
    QString profileID;
    std::shared_ptr<DashboardGateway> gateway;
    std::shared_ptr<DashboardServer> server;

    bool isBusy() const { return state != State::idle; }

    // Exactly "idle", "working", "waiting" or "starting".
    static std::optional<State> stateFromText(QStringView text);
    static QString stateText(State state);
    // The state that a "session.active_list" reply reports for the runtime session: the first
    // object of "sessions" whose "id" is that session decides.
    static std::optional<State> stateInActiveList(const JSONValue &reply, const QString &runtimeID);

    friend bool operator==(const SessionActivity &, const SessionActivity &) = default;
};
