#pragma once

#include "http/HttpResponse.h"

#include <QString>

#include <optional>

class SimServer;
struct HttpRequest;

// The dashboard's gateway restart: POST api/gateway/restart starts a restart action with a new
// pid, GET api/actions/gateway-restart/status reports it, and GET api/status tells whether the
// gateway runs. Every status read moves the action on by one step, so a test paces it with its
// clock and no real time passes.
class SimGatewayRestart
{
public:
    // How the next restart actions behave.
    struct Script
    {
        // Status reads that still report the action running; negative: it never finishes.
        int runningPolls = 1;
        // The action's exit code once it finishes; none leaves it out.
        std::optional<qint64> exitCode = 0;
        // Status reads name a pid other than the one the restart reply named.
        bool changesPid = false;
        // api/status reads after the action finished that still report the gateway "starting".
        int startingReads = 0;
        // The gateway's state once it has started.
        QString gatewayState = QStringLiteral("running");
        bool gatewayRunning = true;
    };

    explicit SimGatewayRestart(SimServer &server);

    void setScript(Script script) { m_script = std::move(script); }
    // The pid of the latest restart action; 0 before the first.
    qint64 pid() const { return m_pid; }
    // Restart requests per profile, in order.
    const QStringList &restartedProfiles() const { return m_restartedProfiles; }

private:
    std::optional<HttpResponse> route(const HttpRequest &request, const QStringList &segments);
    HttpResponse restart(const HttpRequest &request);
    HttpResponse actionStatus();
    HttpResponse gatewayStatus();

    Script m_script;
    qint64 m_pid = 0;
    bool m_running = false;
    int m_pollsLeft = 0;
    int m_startingReadsLeft = 0;
    QStringList m_restartedProfiles;
};
