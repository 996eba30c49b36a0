#pragma once

#include "async/CancellationToken.h"
#include "async/Clock.h"
#include "async/SharedTask.h"
#include "model/AgentProfile.h"
#include "model/JSONValue.h"
#include "model/ServerConnection.h"
#include "model/ServerCredentials.h"
#include "model/VoderiJob.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

class QNetworkAccessManager;
class SessionMutations;

// The client of one Voderi server's dashboard REST API for one connection and its credentials.
// Every dashboard request goes through it: one shared sign-in for all callers, one request
// primitive that maps replies to errors, and redirects followed only within the same origin.
// It lives in a shared_ptr; a running operation keeps it alive.
class DashboardServer : public std::enable_shared_from_this<DashboardServer>
{
public:
    using Timeout = std::chrono::milliseconds;
    static constexpr Timeout defaultTimeout = std::chrono::seconds(60);

    struct Options
    {
        // The clock of gateway time-outs and polls.
        std::shared_ptr<Clock> clock = Clock::system();
    };

    static std::shared_ptr<DashboardServer> create(
        ServerConnection connection, ServerCredentials credentials, Options options);
    static std::shared_ptr<DashboardServer> create(ServerConnection connection, ServerCredentials credentials);
    ~DashboardServer();
    DashboardServer(const DashboardServer &) = delete;
    DashboardServer &operator=(const DashboardServer &) = delete;

    const ServerConnection &connection() const { return m_connection; }
    const std::shared_ptr<Clock> &clock() const { return m_options.clock; }

    // The server's bots, in the server's order.
    QCoro::Task<QList<AgentProfile>> profiles(CancellationToken token = {});
    // The scheduled jobs of all bots, in the server's order, each job once.
    QCoro::Task<QList<VoderiJob>> jobs(CancellationToken token = {});
    // A request to a path under the server URL: URL, sign-in, request and the sign-in reset.
    QCoro::Task<JSONValue> json(QString path, QString method, std::optional<JSONValue> body, QueryItems query,
        Timeout timeout, CancellationToken token = {});

    // Makes sure this object is signed in; one sign-in serves every concurrent caller. Stopping
    // to wait (the token) does not stop the shared sign-in.
    QCoro::Task<void> signIn(CancellationToken token = {});
    // One request to an absolute URL built by ServerConnection::endpoint, without signing in.
    // Maps the reply: HTML or 3xx → webLogin; other non-2xx → server(status, "detail" or "error"
    // or "Request failed"); empty 2xx → null; otherwise the body as JSON (a JsonError when it
    // is not). Transport failures are NetworkError; cancellation is CancelledError.
    QCoro::Task<JSONValue> perform(
        QUrl url, QString method, std::optional<JSONValue> body, Timeout timeout, CancellationToken token = {});
    // signIn(), perform(), and the sign-in reset after a 401 or web-login failure of the request.
    QCoro::Task<JSONValue> send(
        QUrl url, QString method, std::optional<JSONValue> body, Timeout timeout, CancellationToken token = {});
    // Forgets the sign-in after the request failed with a 401 or a web login; rethrows the
    // failure unchanged.
    [[noreturn]] void resetSignInAndRethrow(std::exception_ptr failure);

    SessionMutations &mutations() { return *m_mutations; }
    bool isClosed() const { return m_closed; }
    // Cancels the sign-in, every session edit and every request; nothing is sent afterwards.
    void close();

private:
    DashboardServer(ServerConnection connection, ServerCredentials credentials, Options options);

    QCoro::Task<void> runLogIn(quint64 generation, CancellationToken token);
    QCoro::Task<void> logIn(CancellationToken token);
    void resetSignIn();

    ServerConnection m_connection;
    ServerCredentials m_credentials;
    Options m_options;
    std::unique_ptr<QNetworkAccessManager> m_network;
    CancellationSource m_session;
    SharedTask<void> m_login;
    // Tells a finishing sign-in whether m_login still holds it (a reset or a newer flow may
    // have replaced it).
    quint64 m_loginGeneration = 0;
    bool m_authenticated = false;
    bool m_closed = false;
    std::unique_ptr<SessionMutations> m_mutations;
};
