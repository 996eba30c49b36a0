#pragma once

#include "SimAgent.h"
#include "SimData.h"
#include "SimFault.h"
#include "gateway/SimGateway.h"
#include "http/HttpServer.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class SimCommandMethods;
class SimBotCapabilities;
class SimCompanion;
class SimGatewayRestart;
class SimRelay;

// voderi-sim: a small in-memory Voderi server for tests and demos. One loopback port serves the
// dashboard REST API (sign-in with tokens or a password and session cookie, profiles, sessions
// with paging, messages, fenced session edits, jobs) and the gateway WebSocket at api/ws, which
// admits a client with a single-use ticket from api/auth/ws-ticket. It records every request
// (WebSocket upgrades included) and misbehaves on demand.
class SimServer : public QObject
{
    Q_OBJECT

public:
    enum class Paging { hasMore, total, both };

    explicit SimServer(SimData data, QObject *parent = nullptr);
    ~SimServer() override;

    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    // Why listen() failed.
    QString listenError() const;
    // http://127.0.0.1:<port>
    QUrl baseUrl() const;
    quint16 port() const;

    SimData &data() { return m_data; }
    SimGateway &gateway() { return m_gateway; }
    SimAgent &agent() { return *m_agent; }
    SimCommandMethods &commands() { return *m_commands; }
    SimGatewayRestart &gatewayRestart() { return *m_gatewayRestart; }
    SimCompanion &companion() { return *m_companion; }
    SimBotCapabilities &botCapabilities() { return *m_botCapabilities; }
    // The managed push relay at relayUrl().
    SimRelay &relay() { return *m_relay; }
    // http://127.0.0.1:<port>/relay (under the base path, when one is set)
    QUrl relayUrl() const;

    // Serve under a base path ("team" serves team/api/…), as behind a reverse proxy.
    void setBasePath(const QString &basePath);

    // The next `count` requests whose path starts with `pathPrefix` (after the leading "/";
    // empty matches all) and, when given, whose method is `method` get the fault instead of
    // their answer.
    void injectFault(
        const SimFault &fault, int count = 1, const QString &pathPrefix = {}, const QByteArray &method = {});
    // Drops every fault not yet used up.
    void clearFaults() { m_faults.clear(); }
    // A plugin's routes: tried, in the order added, for signed-in requests that no built-in route
    // serves. `segments` are the path segments below the base path. Answer none to pass.
    using Route = std::function<std::optional<HttpResponse>(const HttpRequest &request, const QStringList &segments)>;
    void addRoute(Route route);
    // The reply of GET api/auth/providers.
    void setProviders(JSONValue reply);
    // Makes the tickets of api/auth/ws-ticket; UUID texts by default.
    void setTicketMaker(std::function<QString()> maker);
    // Every ticket and session cookie handed out, for tests that look for them in logs.
    const QStringList &issuedSecrets() const { return m_issuedSecrets; }
    // How the session list tells that more pages follow.
    void setSessionPaging(Paging paging);
    // A server without the mutation snapshot endpoint, accepting renames without fences.
    void setLegacySessionEdits(bool legacy);
    // The next session edit (PATCH or DELETE of api/sessions/<id>) is answered with this status
    // and {"detail": code}, without changing anything.
    void failNextSessionWrite(int status, const QString &code);

    const QList<HttpRequest> &requests() const { return m_requests; }
    int requestCount(QByteArrayView method, QByteArrayView path) const;
    QList<HttpRequest> requestsTo(QByteArrayView method, QByteArrayView path) const;
    void clearRequests() { m_requests.clear(); }

Q_SIGNALS:
    void requestReceived();

private:
    struct Fault
    {
        SimFault fault;
        int remaining;
        QString pathPrefix;
        QByteArray method;
    };

    void receive(const HttpRequest &request, const HttpResponder &responder);
    void receiveUpgrade(const HttpRequest &request, QTcpSocket *socket);
    // The injected fault for the request, used up, if one applies.
    std::optional<SimFault> takeFault(const HttpRequest &request);
    HttpResponse route(const HttpRequest &request);
    // The request's path segments below the base path, or none when it is outside it.
    std::optional<QStringList> routedSegments(const HttpRequest &request) const;
    bool isAuthenticated(const HttpRequest &request) const;
    HttpResponse passwordLogin(const HttpRequest &request);
    HttpResponse listSessions(const HttpRequest &request);
    HttpResponse listJobs(const HttpRequest &request);
    HttpResponse listMessages(const HttpRequest &request, const QString &sessionID);
    HttpResponse readDataURL(const HttpRequest &request);
    HttpResponse snapshot(const HttpRequest &request, const QString &sessionID);
    HttpResponse editSession(const HttpRequest &request, const QString &sessionID);
    std::optional<HttpResponse> checkFence(
        SimSession &session, const QString &requestID, const JSONValue &revision, const JSONValue &generation);

    HttpServer m_http;
    SimGateway m_gateway;
    SimData m_data;
    std::unique_ptr<SimAgent> m_agent;
    std::unique_ptr<SimCommandMethods> m_commands;
    QString m_basePath;
    QSet<QString> m_tickets;
    std::function<QString()> m_ticketMaker;
    QStringList m_issuedSecrets;
    QList<HttpRequest> m_requests;
    QList<Fault> m_faults;
    QList<Route> m_routes;
    JSONValue m_providers;
    Paging m_paging = Paging::both;
    bool m_legacyEdits = false;
    std::optional<std::pair<int, QString>> m_nextWriteFailure;
    QHash<QString, QString> m_cookies;
    QHash<QString, HttpResponse> m_appliedEdits;
    std::unique_ptr<SimGatewayRestart> m_gatewayRestart;
    std::unique_ptr<SimCompanion> m_companion;
    std::unique_ptr<SimBotCapabilities> m_botCapabilities;
    std::unique_ptr<SimRelay> m_relay;
};
