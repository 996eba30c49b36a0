/*
 * Speaks JSON-RPC 2.0 over one WebSocket, in both directions. Requests made here wait in m_pending
 * under a fresh UUID until a reply, a timeout, a cancellation or a failed connection takes them
 * out. The read loop begun by start() hands each message to handle(), which sorts it into events,
 * server requests and replies. Events go to the queue from eventStream(); approvals and secrets
 * are recorded there too, so that a later answer can be sent under the server's id. Resuming a
 * session sets m_runtimeID, which a secret request must match to be accepted.
 */
#include "DashboardGateway.h"

#include "async/Detach.h"
#include "errors/CancelledError.h"
#include "errors/NetworkError.h"
#include "model/JSONNumbers.h"
#include "model/VoderiError.h"
#include "net/WebSocketChannel.h"
#include "text/UuidText.h"

namespace {

// The id is any JSON value, so an answer to a server request repeats the server's id with its
// type: a number stays a number.
JSONObject envelope(JSONValue id)
{
    return JSONObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), std::move(id)}};
}

VoderiError errorReply(const JSONValue &error)
{
    // A code that is missing, not a number or does not convert becomes 500. A code such as -32601
    // is kept, which usesExplicitImageAttachments() depends on.
    qint64 code = 500;
    if (const auto number = error[u"code"].number())
        code = truncatedInteger(*number).value_or(500);
    return VoderiError::server(code, error[u"message"].string().value_or(QStringLiteral("Gateway request failed")));
}

QString secureInputRefusal()
{
    return QStringLiteral("Invalid or expired secure input request.");
}

} // namespace

std::shared_ptr<DashboardGateway> DashboardGateway::create(
    std::shared_ptr<WebSocketChannel> socket, std::shared_ptr<Clock> clock, Clock::Duration requestTimeout)
{
    return std::make_shared<DashboardGateway>(Private(), std::move(socket), std::move(clock), requestTimeout);
}

DashboardGateway::DashboardGateway(
    Private, std::shared_ptr<WebSocketChannel> socket, std::shared_ptr<Clock> clock, Clock::Duration requestTimeout)
    : m_socket(std::move(socket))
    , m_clock(std::move(clock))
    , m_requestTimeout(requestTimeout)
{ }

void DashboardGateway::start()
{
    // A second reader would compete with the first for the socket's messages.
    if (m_started)
        return;
    m_started = true;
    m_socket->start();
    m_reader = CancellationSource();
    // The loop owns the socket but not the gateway, so waiting for a message does not keep an
    // otherwise unused gateway alive.
    const std::weak_ptr<DashboardGateway> weak = weak_from_this();
    detach(readLoop(m_socket, weak, m_reader->token()), [weak](const std::exception_ptr &error) {
        if (const auto gateway = weak.lock())
            gateway->fail(error);
    });
}

QCoro::Task<JSONValue> DashboardGateway::request(QString method, JSONObject params, CancellationToken token)
{
    token.throwIfCancelled();
    if (!m_isOpen)
        throw VoderiError(VoderiError::Kind::disconnected);
    const auto self = shared_from_this();
    const std::weak_ptr<DashboardGateway> weak = self;
    const QString id = newUuidText();
    const Completion<JSONValue> reply;
    const CancellationSource stop;
    // Registered before the cancel callback, the timer and the send, since each of them looks the
    // request up by its id.
    m_pending.insert(id, reply);
    m_timers.insert(id, stop);

    // Cancelling frees the request at once; nothing is sent to the server about it.
    const auto registration = token.onCancel([weak, id] {
        if (const auto gateway = weak.lock())
            gateway->settle(id, std::make_exception_ptr(CancelledError()));
    });
    const auto settleOnFailure = [weak, id](std::exception_ptr error) {
        if (const auto gateway = weak.lock())
            gateway->settle(id, std::move(error));
    };
    // The time limit counts from here, so it includes sending the request and not just waiting for
    // the reply.
    detach(expireLater(weak, m_clock, m_requestTimeout, id, stop.token()), settleOnFailure);
    JSONObject message = envelope(id);
    message.insert(QStringLiteral("method"), method);
    message.insert(QStringLiteral("params"), std::move(params));
    // Shares its stop token with the timer: once take() removes the request, both the timer and a
    // send still under way are told to stop.
    detach(sendRequest(self, id, std::move(message), stop.token()), settleOnFailure);

    co_return co_await reply.wait();
}

QCoro::Task<void> DashboardGateway::sendRequest(
    std::shared_ptr<DashboardGateway> gateway, QString id, JSONValue message, CancellationToken token)
{
    // A request cancelled before this point has already left m_pending, and its message must not
    // go out.
    if (!gateway->m_pending.contains(id))
        co_return;
    co_await gateway->send(std::move(message), std::move(token));
}

QCoro::Task<void> DashboardGateway::expireLater(std::weak_ptr<DashboardGateway> gateway, std::shared_ptr<Clock> clock,
    Clock::Duration after, QString id, CancellationToken token)
{
    co_await clock->sleep(after, std::move(token));
    if (const auto self = gateway.lock())
        self->expire(id);
}

QCoro::Task<void> DashboardGateway::send(JSONValue message, CancellationToken token)
{
    // The local copy keeps the socket alive for the whole send.
    const auto socket = m_socket;
    const QString text = QString::fromUtf8(message.toJson());
    co_await socket->sendText(text, std::move(token));
}

// Each line is awaited before the next is handled, so messages take effect in the order they came.
// The gateway is locked anew for each line and held only while that line is handled.
QCoro::Task<void> DashboardGateway::readLoop(
    std::shared_ptr<WebSocketChannel> socket, std::weak_ptr<DashboardGateway> gateway, CancellationToken token)
{
    while (!token.isCancelled()) {
        std::exception_ptr failure;
        try {
            const WebSocketMessage message = co_await socket->receive(token);
            // Text and binary messages alike: one JSON text per line, handled one at a time.
            for (const QByteArray &line : message.bytes.split('\n')) {
                // A message that ends in a newline splits into one more, empty piece, which would
                // fail to parse.
                if (line.isEmpty())
                    continue;
                // A line that is not JSON throws, which ends the loop and fails the gateway with
                // everything waiting on it.
                const JSONValue value = JSONValue::parse(line);
                if (const auto self = gateway.lock())
                    co_await self->handle(value);
            }
        } catch (const CancelledError &) {
            // close() cancelled the reader and fails the gateway itself.
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (const auto self = gateway.lock())
                self->fail(failure);
            co_return;
        }
    }
}

QCoro::Task<void> DashboardGateway::handle(JSONValue message)
{
    if (!message.isObject() || message.object().isEmpty())
        co_return;
    const JSONValue &method = message[u"method"];
    const JSONValue &id = message[u"id"];
    // Events are recognised by method alone, whatever their id. Another method with a non-null id
    // is a request from the server and must be tested before replies, because its id may also be
    // text. Replies need a text id, as the ids made in request() are UUID texts.
    if (method.string() == u"event") {
        handleEvent(message[u"params"]);
    } else if (const auto name = method.string(); name && !id.isNull()) {
        if (*name == u"approval")
            handleApproval(id, message[u"params"]);
        else if (*name == u"secret")
            co_await handleSecret(id, message[u"params"]);
        else
            co_await refuse(id, -32601, QStringLiteral("This client does not support %1 yet.").arg(*name));
    } else if (const auto replyID = id.string()) {
        handleReply(*replyID, message);
    }
}

void DashboardGateway::handleReply(const QString &id, const JSONValue &message)
{
    const auto reply = take(id);
    // A reply that comes after its request timed out or was cancelled finds no entry and is
    // dropped.
    if (!reply)
        return;
    if (const JSONValue &error = message[u"error"]; !error.isNull())
        reply->reject(errorReply(error));
    else
        reply->resolve(message[u"result"]);
}

void DashboardGateway::expire(const QString &id)
{
    settle(id, std::make_exception_ptr(NetworkError(NetworkError::Code::timedOut)));
}

// Removes the entry along with handing it out, so of a reply, a timeout and a cancellation only
// the first to get here settles the request.
std::optional<Completion<JSONValue>> DashboardGateway::take(const QString &id)
{
    if (m_timers.contains(id))
        m_timers.take(id).cancel();
    if (!m_pending.contains(id))
        return std::nullopt;
    return m_pending.take(id);
}

void DashboardGateway::settle(const QString &id, std::exception_ptr error)
{
    if (const auto reply = take(id))
        reply->reject(std::move(error));
}

void DashboardGateway::fail(const std::exception_ptr &error)
{
    // Closed first, so that code resumed by the rejections below gets a disconnected error instead
    // of adding a new request.
    m_isOpen = false;
    m_secureInputs.clear();
    m_settledSecureInputs.clear();
    // The keys are copied because settle() removes entries from m_pending during the loop.
    const QStringList ids = m_pending.keys();
    for (const QString &id : ids)
        settle(id, error);
    // Waiting requests get the actual error, while the reader of the event stream is told only
    // that the connection is gone.
    if (m_events) {
        m_events->fail(VoderiError(VoderiError::Kind::disconnected));
        m_events.reset();
    }
}

void DashboardGateway::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_isOpen = false;
    if (m_reader) {
        // The reader is cancelled before the socket, and it leaves quietly on CancelledError, so
        // waiting requests are rejected by the fail() below with a cancellation.
        m_reader->cancel();
        m_reader.reset();
    }
    m_socket->cancel(QWebSocketProtocol::CloseCodeNormal);
    fail(std::make_exception_ptr(CancelledError()));
}

std::shared_ptr<void> DashboardGateway::keepOpen()
{
    ++m_keepers;
    const std::weak_ptr<DashboardGateway> weak = weak_from_this();
    // The pointer is null, but a shared_ptr made with a deleter still runs it when the last copy
    // goes. With two keepers and closeWhenUnused() called, the first release counts 2 to 1 and
    // returns; the second reaches 0 and closes.
    return std::shared_ptr<void>(nullptr, [weak](void *) {
        const auto gateway = weak.lock();
        if (!gateway || --gateway->m_keepers > 0)
            return;
        if (gateway->m_closeWhenUnused)
            gateway->close();
    });
}

void DashboardGateway::closeWhenUnused()
{
    if (m_keepers > 0)
        m_closeWhenUnused = true;
    else
        close();
}

// Server requests, events and the runtime session.

AsyncQueue<JSONValue> DashboardGateway::eventStream()
{
    AsyncQueue<JSONValue> stream;
    if (m_isOpen)
        m_events = stream;
    else
        stream.fail(VoderiError(VoderiError::Kind::disconnected));
    return stream;
}

void DashboardGateway::handleEvent(const JSONValue &params)
{
    if (params[u"type"].string() == u"request.cancel") {
        if (const auto requestID = params[u"payload"][u"id"].string()) {
            const auto awaiting = m_secureInputs.constFind(*requestID);
            // The cancellation must name the session the request came from. The id then counts as
            // settled, so a repeat of the request is ignored rather than shown again. The event
            // itself is still passed on below.
            if (awaiting != m_secureInputs.cend() && params[u"session_id"].string() == awaiting->sessionID) {
                m_secureInputs.erase(awaiting);
                m_settledSecureInputs.insert(*requestID, true);
            }
        }
    }
    if (m_events)
        m_events->push(params);
}

void DashboardGateway::handleApproval(const JSONValue &id, const JSONValue &params)
{
    const JSONValue &payload = params[u"payload"];
    // The fields may sit in a "payload" or directly in the params.
    const JSONValue &body = payload.isNull() ? params : payload;
    // Without a text id of either kind, the raw id's JSON text keeps approvals apart.
    QString approvalID;
    if (const auto requestID = body[u"request_id"].string())
        approvalID = *requestID;
    else if (const auto text = id.string())
        approvalID = *text;
    else
        approvalID = QString::fromUtf8(id.toJson());
    // Clients see only the text, so the raw id is stored for the answer. An approval with id 7 and
    // no "request_id" is known as "7", yet is answered under the number 7.
    m_approvalIDs.insert(approvalID, id);
    JSONObject fields = body.object();
    fields.insert(QStringLiteral("request_id"), approvalID);
    if (m_events)
        m_events->push(JSONObject{{QStringLiteral("type"), QStringLiteral("approval.request")},
            {QStringLiteral("payload"), std::move(fields)}});
}

QCoro::Task<void> DashboardGateway::handleSecret(JSONValue id, JSONValue params)
{
    std::optional<SecureInputRequest> request;
    if (const auto requestID = id.string()) {
        try {
            request = SecureInputRequest::fromRequest(*requestID, params);
        } catch (const VoderiError &) { }
    }
    // Also refuses an id that is not text, since the request is then never parsed. Before a
    // runtime session is known, m_runtimeID is empty and matches no session.
    if (!request || !m_isOpen || m_runtimeID != request->sessionID) {
        co_await refuse(id, -32602, secureInputRefusal());
        co_return;
    }
    // A repeated request is ignored; a changed one under an awaiting id is refused.
    if (m_settledSecureInputs.contains(request->id))
        co_return;
    if (const auto awaiting = m_secureInputs.constFind(request->id); awaiting != m_secureInputs.cend()) {
        if (*awaiting != *request)
            co_await refuse(id, -32602, secureInputRefusal());
        co_return;
    }
    m_secureInputs.insert(request->id, *request);
    if (m_events) {
        const JSONObject payload{{QStringLiteral("request_id"), request->id},
            {QStringLiteral("session_id"), request->sessionID},
            {QStringLiteral("env_var"), request->environmentVariable}, {QStringLiteral("prompt"), request->prompt}};
        m_events->push(JSONObject{{QStringLiteral("type"), QStringLiteral("secret.request")},
            {QStringLiteral("session_id"), request->sessionID}, {QStringLiteral("payload"), payload}});
    }
}

QCoro::Task<void> DashboardGateway::refuse(JSONValue id, qint64 code, QString message)
{
    JSONObject refusal = envelope(std::move(id));
    refusal.insert(QStringLiteral("error"),
        JSONObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), std::move(message)}});
    // The read loop awaits this through handle(), so an error let out here would fail the whole
    // gateway.
    try {
        co_await send(std::move(refusal), {});
    } catch (...) {
        // The server's request stays unanswered; nothing here depends on the refusal arriving.
    }
}

QCoro::Task<bool> DashboardGateway::usesExplicitImageAttachments(CancellationToken token)
{
    if (m_explicitImageAttachments)
        co_return bool(*m_explicitImageAttachments);
    const auto self = shared_from_this();
    JSONValue result;
    try {
        result = co_await request(QStringLiteral("runtime.describe"), {}, std::move(token));
    } catch (const VoderiError &error) {
        // A server without the method takes images the old way.
        if (!error.isServer(-32601))
            throw;
        // Only a definite answer is remembered. After a timeout or another error the member stays
        // unset, and the next call asks again.
        self->m_explicitImageAttachments = false;
        co_return false;
    }
    bool explicitImages = false;
    // One matching entry is enough; a reply without a list of capabilities counts as no.
    for (const JSONValue &capability : result[u"capabilities"].array())
        explicitImages = explicitImages || capability.string() == u"durable-admission-v1";
    self->m_explicitImageAttachments = explicitImages;
    co_return explicitImages;
}

QCoro::Task<void> DashboardGateway::answerApproval(QString approvalRequestID, QString choice, CancellationToken token)
{
    const JSONValue *stored = m_approvalIDs.find(approvalRequestID);
    if (!stored)
        throw VoderiError(VoderiError::Kind::invalidResponse);
    const auto self = shared_from_this();
    JSONObject answer = envelope(*stored);
    answer.insert(QStringLiteral("result"), JSONObject{{QStringLiteral("choice"), std::move(choice)}});
    co_await send(std::move(answer), std::move(token));
    // Removed only after the send succeeded, so an approval whose answer failed to go out can be
    // answered again.
    self->m_approvalIDs.remove(approvalRequestID);
}

QCoro::Task<void> DashboardGateway::answerSecureInput(
    SecureInputRequest request, QString value, CancellationToken token)
{
    const auto awaiting = m_secureInputs.constFind(request.id);
    // The whole request is compared, not just its id, so a value goes out only for the very prompt
    // that is still waiting.
    if (!m_isOpen || m_runtimeID != request.sessionID || awaiting == m_secureInputs.cend() || *awaiting != request)
        throw VoderiError(VoderiError::Kind::secureInputUnavailable);
    // Settled before sending, so that a racing second answer is refused.
    m_secureInputs.erase(awaiting);
    m_settledSecureInputs.insert(request.id, true);
    JSONObject answer = envelope(request.id);
    answer.insert(QStringLiteral("result"), JSONObject{{QStringLiteral("value"), std::move(value)}});
    try {
        co_await send(std::move(answer), std::move(token));
    } catch (...) {
        // Every failure of the send, a cancellation included, is reported this way. The request
        // stays settled, so it cannot be answered a second time.
        throw VoderiError(VoderiError::Kind::secureInputUnavailable);
    }
}

void DashboardGateway::setRuntime(QString runtimeID)
{
    m_runtimeID = std::move(runtimeID);
}

QCoro::Task<QString> DashboardGateway::resumeRuntime(
    QString sessionID, QString profile, bool lazy, CancellationToken token)
{
    if (!m_isOpen)
        throw VoderiError(VoderiError::Kind::disconnected);
    // A copy: QCoro 0.8 moves from an lvalue that is co_returned, which would empty the member.
    if (m_runtimeID)
        co_return QString(*m_runtimeID);
    SharedTask<QString> resume;
    // Callers that arrive during a resume share it, and the arguments of the one that started it
    // are used.
    if (m_resuming) {
        resume = *m_resuming;
    } else {
        const auto self = shared_from_this();
        // The task ignores its token and performResume() sends its request without one, so a
        // caller that gives up does not abort the resume for the others.
        resume = SharedTask<QString>::start([self, sessionID, profile, lazy](const CancellationToken &) {
            return self->performResume(sessionID, profile, lazy);
        });
        m_resuming = resume;
        detach(forgetResume(self, resume), {});
    }
    co_return co_await resume.wait(std::move(token));
}

QCoro::Task<void> DashboardGateway::forgetResume(std::shared_ptr<DashboardGateway> gateway, SharedTask<QString> resume)
{
    try {
        co_await resume.wait();
    } catch (...) {
        // The resume's callers receive its error.
    }
    // Cleared after success and failure alike: later calls then use m_runtimeID, or start a new
    // resume if there is none. The comparison keeps a newer resume from being forgotten by an
    // older one.
    if (gateway->m_resuming == resume)
        gateway->m_resuming.reset();
}

QCoro::Task<QString> DashboardGateway::performResume(QString sessionID, QString profile, bool lazy)
{
    const auto self = shared_from_this();
    JSONObject params{{QStringLiteral("session_id"), sessionID}, {QStringLiteral("profile"), profile}};
    if (lazy) {
        params.insert(QStringLiteral("lazy"), true);
        params.insert(QStringLiteral("omit_messages"), true);
        params.insert(QStringLiteral("inline_images"), false);
    }
    const JSONValue result = co_await request(QStringLiteral("session.resume"), std::move(params), {});
    const auto runtime = result[u"session_id"].string();
    if (!runtime)
        throw VoderiError(VoderiError::Kind::invalidResponse);
    // The gateway may have closed between the reply and this point, and a closed gateway must not
    // take on a runtime id.
    if (!self->m_isOpen)
        throw VoderiError(VoderiError::Kind::disconnected);
    self->m_runtimeID = *runtime;
    co_return *runtime;
}
