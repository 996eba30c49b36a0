#pragma once

#include "async/AsyncQueue.h"
#include "async/CancellationToken.h"
#include "async/Completion.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QUrl>
#include <QWebSocketProtocol>

#include <memory>

class QWebSocket;

struct WebSocketMessage
{
    QByteArray bytes;
    bool binary = false;
};

// One client WebSocket with the four things a protocol layer needs: start it, receive the next
// whole message, send a text message, and cancel it with a close code. Messages that arrive while
// nobody receives are buffered in order; a connection failure or close ends the stream with a
// WebSocketError after those messages.
class WebSocketChannel
{
public:
    WebSocketChannel(QUrl url, QStringList subprotocols, qint64 maxIncomingMessageSize);
    WebSocketChannel(const WebSocketChannel &) = delete;
    WebSocketChannel &operator=(const WebSocketChannel &) = delete;
    ~WebSocketChannel();

    const QUrl &url() const { return m_url; }
    const QStringList &subprotocols() const { return m_subprotocols; }

    // A header sent with the upgrade request; set before start().
    void setRawHeader(const QByteArray &name, const QByteArray &value);
    // Whether a text can be offered as a sub-protocol: a token of HTTP. Qt drops any other, and
    // prints it.
    static bool isValidSubprotocol(QStringView protocol);

    void start();
    // Ends once the upgrade has been answered; throws the WebSocketError that ended the channel
    // before, or CancelledError.
    QCoro::Task<void> connected(CancellationToken token);
    QCoro::Task<WebSocketMessage> receive(CancellationToken token);
    // Waits for the handshake when it has not finished yet.
    QCoro::Task<void> sendText(QString text, CancellationToken token);
    void cancel(QWebSocketProtocol::CloseCode code, const QString &reason = {});

private:
    void end(const QString &detail);

    QUrl m_url;
    QStringList m_subprotocols;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    std::unique_ptr<QWebSocket> m_socket;
    AsyncQueue<WebSocketMessage> m_incoming;
    Completion<void> m_connected;
    bool m_started = false;
};
