/*
 * Turns the bytes of accepted sockets into requests for one handler and writes the answers back in
 * order. HttpServer makes one connection object per client; that object buffers input, cuts off
 * one request at a time, numbers it and passes the handler a responder carrying that number. An
 * answer may come during the handler call or much later, and writing it resumes parsing of what
 * the client has sent meanwhile. Upgrade requests leave this path before any of their bytes are
 * consumed.
 */
#include "HttpServer.h"

#include <QTcpSocket>

// One client connection. Requests on it are answered in order: the next is read only once the
// previous one has its answer.
class HttpConnection : public QObject
{
public:
    HttpConnection(HttpServer *server, QTcpSocket *socket)
        : m_server(server)
        , m_socket(socket)
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::readAvailable);
        connect(socket, &QTcpSocket::disconnected, this, &HttpConnection::closed);
    }

    void respond(quint64 sequence, const HttpResponse &response)
    {
        // A late or repeated answer is ignored: once request 1 is answered and request 2 is
        // waiting, a responder still holding 1 no longer matches m_sequence.
        if (!m_awaitingAnswer || sequence != m_sequence || !m_socket)
            return;
        m_awaitingAnswer = false;
        m_socket->write(response.serialized());
        if (m_closeAfterAnswer) {
            m_socket->disconnectFromHost();
            return;
        }
        // No new readyRead comes for bytes already buffered, so a request that arrived during the
        // wait has to be picked up here.
        parseBuffered();
    }

    void drop(quint64 sequence)
    {
        if (!m_awaitingAnswer || sequence != m_sequence || !m_socket)
            return;
        m_awaitingAnswer = false;
        m_socket->abort();
    }

    bool isAwaiting(quint64 sequence) const { return m_awaitingAnswer && sequence == m_sequence && m_socket; }

private:
    void readAvailable()
    {
        if (!m_socket)
            return;
        // A WebSocket upgrade is the first request of its connection; leave its bytes unread for
        // the WebSocket server.
        if (!m_consumedAny && m_server->m_upgradeHandler) {
            const QByteArray peeked = m_socket->peek(m_socket->bytesAvailable());
            const qsizetype headerEnd = peeked.indexOf("\r\n\r\n");
            // Nothing has been consumed yet, so the next readyRead peeks at the same bytes again
            // together with the new ones.
            if (headerEnd < 0)
                return;
            if (auto request = parseHead(peeked.left(headerEnd)); request && isUpgrade(*request)) {
                handOver(*request);
                return;
            }
        }
        m_consumedAny = true;
        m_buffer += m_socket->readAll();
        parseBuffered();
    }

    void parseBuffered()
    {
        while (!m_awaitingAnswer && m_socket) {
            const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            auto request = parseHead(m_buffer.left(headerEnd));
            if (!request) {
                m_socket->abort();
                return;
            }
            const qsizetype length = request->header("Content-Length").toLongLong();
            // Nothing leaves the buffer until the whole request is in: a head of 50 bytes with
            // Content-Length 10 needs 50 + 4 + 10 = 64 bytes.
            if (m_buffer.size() < headerEnd + 4 + length)
                return;
            request->body = m_buffer.mid(headerEnd + 4, length);
            m_buffer.remove(0, headerEnd + 4 + length);
            m_closeAfterAnswer = request->header("Connection").compare("close", Qt::CaseInsensitive) == 0;
            // Set before the handler runs, because respond() and drop() ignore calls while no
            // answer is awaited and the handler may answer immediately.
            m_awaitingAnswer = true;
            ++m_sequence;
            const HttpResponder responder(this, m_sequence);
            if (m_server->m_handler)
                m_server->m_handler(*request, responder);
            else
                responder.respond(HttpResponse::empty(404));
        }
    }

    static bool isUpgrade(const HttpRequest &request)
    {
        return request.header("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
    }

    static std::optional<HttpRequest> parseHead(const QByteArray &head)
    {
        const QList<QByteArray> lines = head.split('\n');
        // Splitting at the line feed leaves a carriage return, which trimmed() removes. "GET
        // /a?x=1 HTTP/1.1" gives three parts, then the target /a?x=1, the path /a and the query
        // x=1.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() != 3)
            return std::nullopt;
        HttpRequest request;
        request.method = requestLine[0];
        request.target = requestLine[1];
        const qsizetype queryStart = request.target.indexOf('?');
        request.path = queryStart < 0 ? request.target : request.target.left(queryStart);
        if (queryStart >= 0)
            request.query.setQuery(QString::fromLatin1(request.target.mid(queryStart + 1)));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        return request;
    }

    void handOver(const HttpRequest &request)
    {
        QTcpSocket *socket = m_socket;
        // The signals are cut and the parent cleared before the handler gets the socket, so its
        // later traffic does not reach this object and deleteLater() does not take it along.
        disconnect(socket, nullptr, this, nullptr);
        socket->setParent(nullptr);
        m_socket = nullptr;
        m_server->m_upgradeHandler(request, socket);
        deleteLater();
    }

    void closed()
    {
        // Cleared first, so a responder used before the deferred deletion finds no socket and does
        // nothing.
        m_socket = nullptr;
        deleteLater();
        Q_EMIT m_server->connectionClosed();
    }

    HttpServer *m_server;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_buffer;
    quint64 m_sequence = 0;
    bool m_awaitingAnswer = false;
    bool m_closeAfterAnswer = false;
    bool m_consumedAny = false;
};

HttpResponder::HttpResponder(HttpConnection *connection, quint64 sequence)
    : m_connection(connection)
    , m_sequence(sequence)
{ }

void HttpResponder::respond(const HttpResponse &response) const
{
    if (m_connection)
        m_connection->respond(m_sequence, response);
}

void HttpResponder::drop() const
{
    if (m_connection)
        m_connection->drop(m_sequence);
}

bool HttpResponder::isPending() const
{
    return m_connection && m_connection->isAwaiting(m_sequence);
}

HttpServer::HttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // Connections delete themselves, which leaves null entries; they are pruned when a new
        // client arrives.
        m_connections.removeIf([](const QPointer<HttpConnection> &connection) { return connection.isNull(); });
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            m_connections.append(new HttpConnection(this, socket));
    });
}

HttpServer::~HttpServer()
{
    // The connections have no parent object, so the server deletes them itself; deleting a null
    // entry does nothing.
    for (const auto &connection : std::as_const(m_connections))
        delete connection.data();
}

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

quint16 HttpServer::port() const
{
    return m_server.serverPort();
}

QUrl HttpServer::baseUrl() const
{
    // Meaningful once listen() has succeeded: with port 0 the system picks a free port, and port()
    // returns that one.
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

void HttpServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

void HttpServer::setUpgradeHandler(UpgradeHandler handler)
{
    m_upgradeHandler = std::move(handler);
}

int HttpServer::openConnectionCount() const
{
    int count = 0;
    for (const auto &connection : m_connections) {
        if (connection)
            ++count;
    }
    return count;
}
