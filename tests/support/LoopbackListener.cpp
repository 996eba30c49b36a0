/*
 * Accepts connections on a free loopback port, keeps one list entry per connection and answers its
 * first full line with a 404, after which the connection is closed.
 */
#include "LoopbackListener.h"

#include <QTcpSocket>

#include <stdexcept>

using namespace Qt::StringLiterals;

LoopbackListener::LoopbackListener()
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackListener::accept);
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("cannot listen on loopback");
}

QUrl LoopbackListener::url() const
{
    return QUrl(u"http://127.0.0.1:%1"_s.arg(m_server.serverPort()));
}

QStringList LoopbackListener::requests() const
{
    return m_requests;
}

void LoopbackListener::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // The lambda below keeps the index, not a reference, since a later append may move the
        // strings; entries are never removed, so it stays right.
        const qsizetype entry = m_requests.size();
        m_requests.append(u"connection"_s);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, entry] {
            // readyRead can come again for the headers, so a filled entry is left alone.
            if (m_requests[entry] != u"connection"_s || !socket->canReadLine())
                return;
            m_requests[entry] = QString::fromUtf8(socket->readLine()).trimmed();
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        });
    }
}
