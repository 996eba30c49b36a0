/*
 * Turns the signals of a QWebSocket into something coroutines can await: the handshake settles a
 * completion, and messages go into a queue. An error, a close, a cancel and destruction all go
 * through end(), which fails both. Headers are collected until start() opens the socket.
 */
#include "WebSocketChannel.h"

#include "errors/WebSocketError.h"

#include <QNetworkRequest>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

WebSocketChannel::WebSocketChannel(QUrl url, QStringList subprotocols, qint64 maxIncomingMessageSize)
    : m_url(std::move(url))
    , m_subprotocols(std::move(subprotocols))
    , m_socket(std::make_unique<QWebSocket>())
{
    // Both limits get the same value, since a whole message may come in a single frame.
    m_socket->setMaxAllowedIncomingMessageSize(quint64(maxIncomingMessageSize));
    m_socket->setMaxAllowedIncomingFrameSize(quint64(maxIncomingMessageSize));
    // Armed before open(): a signal emitted before anyone listens is lost.
    QObject::connect(m_socket.get(), &QWebSocket::connected, [this] { m_connected.resolve(); });
    QObject::connect(m_socket.get(), &QWebSocket::textMessageReceived, [this](const QString &text) {
        m_incoming.push({text.toUtf8(), false});
    });
    QObject::connect(m_socket.get(), &QWebSocket::binaryMessageReceived, [this](const QByteArray &bytes) {
        m_incoming.push({bytes, true});
    });
    QObject::connect(m_socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
        [this](QAbstractSocket::SocketError) { end(m_socket->errorString()); });
    QObject::connect(m_socket.get(), &QWebSocket::disconnected, [this] {
        const QString reason = m_socket->closeReason();
        // Without a reason from the peer the text carries the code, for example "closed (1000)".
        end(reason.isEmpty() ? QStringLiteral("closed (%1)").arg(int(m_socket->closeCode())) : reason);
    });
}

WebSocketChannel::~WebSocketChannel()
{
    // The handlers capture this object, so they are cut off before abort() can make the socket
    // emit again.
    QObject::disconnect(m_socket.get(), nullptr, nullptr, nullptr);
    m_socket->abort();
    end(QStringLiteral("released"));
}

void WebSocketChannel::setRawHeader(const QByteArray &name, const QByteArray &value)
{
    m_headers.append({name, value});
}

bool WebSocketChannel::isValidSubprotocol(QStringView protocol)
{
    static const QByteArrayView symbols("!#$%&'*+-.^_`|~");
    // The range check comes before the cast to char: U+0121 would otherwise be cut to 0x21 and
    // pass as "!". So "chat.v2" is valid, while "a b" and an empty text are not.
    return !protocol.isEmpty() && std::all_of(protocol.begin(), protocol.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')
            || (u < 0x80 && symbols.contains(char(u)));
    });
}

void WebSocketChannel::start()
{
    if (m_started)
        return;
    m_started = true;
    QNetworkRequest request(m_url);
    for (const auto &[name, value] : std::as_const(m_headers))
        request.setRawHeader(name, value);
    QWebSocketHandshakeOptions options;
    options.setSubprotocols(m_subprotocols);
    m_socket->open(request, options);
}

QCoro::Task<void> WebSocketChannel::connected(CancellationToken token)
{
    // The wait runs on a copy in the coroutine's frame, because the member may be destroyed before
    // it ends.
    auto connected = m_connected;
    co_await connected.wait(std::move(token));
}

QCoro::Task<WebSocketMessage> WebSocketChannel::receive(CancellationToken token)
{
    auto incoming = m_incoming;
    auto message = co_await incoming.next(token);
    if (!message)
        throw WebSocketError(QStringLiteral("closed"));
    co_return std::move(*message);
}

QCoro::Task<void> WebSocketChannel::sendText(QString text, CancellationToken token)
{
    auto connected = m_connected;
    // Asked before m_socket after the wait: when the queue has ended, the condition stops there
    // and does not read a member of a destroyed channel.
    auto incoming = m_incoming;
    co_await connected.wait(token);
    // The channel may have been destroyed while the handshake ran; its queue then has ended.
    if (incoming.isEnded() || m_socket->state() != QAbstractSocket::ConnectedState)
        throw WebSocketError(QStringLiteral("not connected"));
    const QByteArray utf8 = text.toUtf8();
    // The socket reports bytes, so the count is compared with the UTF-8 size: "é" is one QChar but
    // two bytes.
    if (m_socket->sendTextMessage(text) < utf8.size())
        throw WebSocketError(QStringLiteral("the message could not be sent"));
}

void WebSocketChannel::cancel(QWebSocketProtocol::CloseCode code, const QString &reason)
{
    // Ended before the close, so waiting coroutines get "cancelled" and not the text of the
    // disconnected handler.
    end(QStringLiteral("cancelled"));
    m_socket->close(code, reason);
}

void WebSocketChannel::end(const QString &detail)
{
    const WebSocketError error(detail);
    m_connected.reject(error);
    m_incoming.fail(error);
}
