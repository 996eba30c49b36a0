#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class HttpConnection;
class QTcpSocket;

// Answers one request, now or later. Copies answer the same request; only the first answer counts.
class HttpResponder
{
public:
    HttpResponder() = default;
    HttpResponder(HttpConnection *connection, quint64 sequence);

    void respond(const HttpResponse &response) const;
    // Closes the connection without answering.
    void drop() const;
    // False once the client has gone or the request was answered.
    bool isPending() const;

private:
    QPointer<HttpConnection> m_connection;
    quint64 m_sequence = 0;
};

// A small HTTP/1.1 server on loopback: keep-alive connections, Content-Length bodies, answers that
// may come later or never, and WebSocket upgrades handed on untouched to another server.
class HttpServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const HttpRequest &, const HttpResponder &)>;
    // Receives the socket of an upgrade request with the request's bytes still unread.
    using UpgradeHandler = std::function<void(const HttpRequest &, QTcpSocket *)>;

    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    QString errorString() const { return m_server.errorString(); }
    quint16 port() const;
    // http://127.0.0.1:<port>
    QUrl baseUrl() const;

    void setHandler(Handler handler);
    void setUpgradeHandler(UpgradeHandler handler);

    // Connections currently open (HTTP ones; upgraded sockets are no longer counted).
    int openConnectionCount() const;

Q_SIGNALS:
    void connectionClosed();

private:
    friend class HttpConnection;

    QTcpServer m_server;
    Handler m_handler;
    UpgradeHandler m_upgradeHandler;
    QList<QPointer<HttpConnection>> m_connections;
};
