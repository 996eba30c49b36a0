// Sending one message and streaming the reply.
#include "ClientEvent.h"
#include "DashboardGateway.h"
#include "VoderiClient.h"
#include "errors/CancelledError.h"
#include "model/AttachmentError.h"
#include "model/VoderiError.h"
#include "text/StrictBase64.h"

namespace {

using Kind = VoderiError::Kind;

// Tells whether the server definitely turned the prompt down. Codes 4000 and 4999 both count, 5000
// does not, and of the JSON-RPC error codes only the four listed do; -32603, for example, leaves
// the outcome open.
bool isRefusal(const VoderiError &error)
{
    const qint64 code = error.code();
    return error.kind() == Kind::server
        && ((code >= 4000 && code <= 4999) || code == -32700 || code == -32602 || code == -32601 || code == -32600);
}

// What a failure after the gateway was taken becomes: cancellation wins; the core's own errors
// pass; anything else (time-outs, socket errors) means the connection is gone.
std::exception_ptr streamFailure(std::exception_ptr failure, const CancellationToken &token)
{
    // Cancelling closes the gateway, so the failure seen here may be just a by-product of that.
    // Testing the token first keeps it from being reported as a lost connection.
    if (token.isCancelled())
        return std::make_exception_ptr(CancelledError());
    try {
        // An exception_ptr cannot be inspected directly, so it is thrown again to sort it by type.
        // Returning the same pointer keeps the original error with its details.
        std::rethrow_exception(failure);
    } catch (const VoderiError &) {
        return failure;
    } catch (const AttachmentError &) {
        return failure;
    } catch (...) {
        return std::make_exception_ptr(VoderiError(Kind::disconnected));
    }
}

// The prompt may have reached the server unless it refused it outright.
std::exception_ptr submitFailure(std::exception_ptr failure)
{
    // A server error with code 4001 passes unchanged; a time-out, or a VoderiError of another
    // kind, drops out of the try and becomes submissionUncertain. If the token was cancelled,
    // streamFailure later replaces that with CancelledError.
    try {
        std::rethrow_exception(failure);
    } catch (const VoderiError &error) {
        if (isRefusal(error))
            return failure;
    } catch (...) { }
    return std::make_exception_ptr(VoderiError(Kind::submissionUncertain));
}

// Builds an event on the client side, in the same type as the server's. For chat "c1" the data is
// a JSON object whose "run_id" is "c1": the chat's ID, not the runtime one.
ServerEvent runEvent(const QString &name, const QString &sessionID)
{
    return ServerEvent{name, QString::fromUtf8(JSONValue(JSONObject{{QStringLiteral("run_id"), sessionID}}).toJson())};
}

// What the attachments add to the prompt: file references are appended to the text, and image
// references are filled in only when the gateway wants them listed explicitly.
struct Upload
{
    QString text;
    JSONArray imageReferences;
};

QCoro::Task<Upload> upload(std::shared_ptr<DashboardGateway> gateway, AgentProfile profile, QString runtime,
    QString input, QList<ChatAttachment> attachments, CancellationToken token)
{
    Upload result{input, {}};
    const bool anyImage = std::any_of(attachments.cbegin(), attachments.cend(),
        [](const ChatAttachment &attachment) { return attachment.isImage(); });
    // The short circuit means the gateway is asked about explicit images only if there is at least
    // one image.
    const bool explicitImages = anyImage && co_await gateway->usesExplicitImageAttachments(token);
    for (const ChatAttachment &attachment : attachments) {
        // Attachments go up one after another in list order, and a cancellation stops the work
        // before the next one is encoded and sent.
        token.throwIfCancelled();
        const QString base64 = QString::fromLatin1(base64Text(attachment.data));
        if (attachment.isImage()) {
            const JSONObject params{{QStringLiteral("session_id"), runtime}, {QStringLiteral("profile"), profile.id},
                {QStringLiteral("filename"), attachment.name}, {QStringLiteral("content_base64"), base64}};
            const JSONValue reply = co_await gateway->request(QStringLiteral("image.attach_bytes"), params, token);
            const auto uploaded = attachment.uploadedPath(reply);
            // Without explicit mode the image leaves nothing in the result; the upload into the
            // runtime session is then the only link between it and the prompt.
            if (explicitImages)
                result.imageReferences.append(
                    JSONObject{{QStringLiteral("path"), uploaded.path}, {QStringLiteral("mime"), uploaded.mimeType}});
            continue;
        }
        // The bytes "hi" of type text/plain become "data:text/plain;base64,aGk=".
        const JSONObject params{{QStringLiteral("session_id"), runtime}, {QStringLiteral("profile"), profile.id},
            {QStringLiteral("name"), attachment.name},
            {QStringLiteral("data_url"),
                QStringLiteral("data:") + attachment.mimeType + QStringLiteral(";base64,") + base64}};
        const JSONValue reply = co_await gateway->request(QStringLiteral("file.attach"), params, token);
        const auto reference = reply[u"ref_text"].string();
        // The reference becomes part of the prompt, so a reply without "attached" or without the
        // "@file:" prefix stops the send before the prompt is submitted.
        if (!reply[u"attached"].boolValue() || !reference || !reference->startsWith(QLatin1String("@file:")))
            throw VoderiError(Kind::invalidResponse);
        // "Read this" and "@file:a.txt" are joined with a blank line between them; with empty
        // input the text is just the reference.
        if (!result.text.isEmpty())
            result.text += QStringLiteral("\n\n");
        result.text += *reference;
    }
    co_return result;
}

// Steps after the gateway was taken, up to the end of the reply. Returns normally at the end of
// the reply or when the prompt was queued.
QCoro::Task<void> converse(VoderiClient client, std::shared_ptr<DashboardGateway> gateway, QString sessionID,
    QString input, QList<ChatAttachment> attachments, bool queued, VoderiClient::EventHandler onEvent,
    CancellationToken token)
{
    const AgentProfile profile = client.profile();
    const JSONObject capabilities{{QStringLiteral("server_requests"), true}};
    co_await gateway->request(QStringLiteral("client.capabilities"), capabilities, token);
    const QString runtime = co_await gateway->resumeRuntime(sessionID, profile.id, false, token);
    // Taken before the prompt is submitted, so that events arriving before the loop below starts
    // reading are not missed.
    const AsyncQueue<JSONValue> events = gateway->eventStream();

    Upload outgoing{input, {}};
    if (!attachments.isEmpty())
        outgoing = co_await upload(gateway, profile, runtime, input, attachments, token);
    // An empty prompt is never sent, with or without attachments.
    if (outgoing.text.isEmpty())
        outgoing.text = QStringLiteral("Please look at the attached image.");

    // Set before the request goes out, because even a failed request may have delivered the
    // prompt. Nothing in this function takes the mark back.
    client.server()->markSubmitted(profile.id, sessionID);
    JSONObject submit{{QStringLiteral("session_id"), runtime}, {QStringLiteral("text"), outgoing.text}};
    if (!outgoing.imageReferences.isEmpty())
        submit.insert(QStringLiteral("attachments"), outgoing.imageReferences);
    if (queued)
        submit.insert(QStringLiteral("queued"), true);
    JSONValue accepted;
    // Only the submit request gets this treatment. A failure in an earlier step, such as an
    // upload, must not be reported as an uncertain submission, since no prompt had been sent by
    // then.
    std::exception_ptr refused;
    try {
        accepted = co_await gateway->request(QStringLiteral("prompt.submit"), submit, token);
    } catch (...) {
        refused = submitFailure(std::current_exception());
    }
    if (refused)
        std::rethrow_exception(refused);
    const QString status = accepted[u"status"].string().value_or(QString());
    // With these statuses the function returns without waiting for a reply. Any other status, or
    // none, counts as a started run.
    if (status == u"queued" || status == u"steered" || status == u"redirected") {
        co_await onEvent(runEvent(QStringLiteral("run.queued"), sessionID));
        co_return;
    }
    co_await onEvent(runEvent(QStringLiteral("run.started"), sessionID));

    for (;;) {
        // An empty element means the stream ended. As "message.complete" would already have left
        // the loop, the reply is incomplete and this counts as a disconnect.
        auto element = co_await events.next(token);
        if (!element)
            throw VoderiError(Kind::disconnected);
        token.throwIfCancelled();
        // With runtime "r1", an event for "r2" is skipped, while an event that names no session is
        // handled.
        if (const auto session = (*element)[u"session_id"].string(); session && *session != runtime)
            continue;
        const ClientEvent event = ClientEvent::fromGateway(*element, sessionID);
        // The handler gets the event before it is examined for an end, so the caller also sees the
        // final or failing one. The next event is not read until the handler finishes.
        co_await onEvent(event.event);
        if (event.gatewayType == u"error")
            throw VoderiError::server(
                500, event.payload.value(u"message").string().value_or(QStringLiteral("Agent failed")));
        // Completion can still mean failure: with status "error" the message text becomes the
        // error text.
        if (event.gatewayType == u"message.complete") {
            if (event.payload.value(u"status").string() == u"error")
                throw VoderiError::server(
                    500, event.payload.value(u"text").string().value_or(QStringLiteral("Agent failed")));
            co_return;
        }
    }
}

QCoro::Task<void> streamReply(VoderiClient client, QString sessionID, QString input, QList<ChatAttachment> attachments,
    std::optional<SessionActivity> idleActivity, VoderiClient::EventHandler onEvent, CancellationToken token)
{
    // The chat's id goes out as a gateway parameter of the resume.
    VoderiClient::validSessionID(sessionID);
    // Local checks come first, so oversized input fails before the idle check or the connection.
    ChatAttachment::checkLimits(attachments);
    // The presence of idleActivity has two effects: the idle check here, and the "queued" flag
    // that converse adds to the prompt.
    if (idleActivity)
        co_await client.requireIdle(*idleActivity, sessionID, token);
    const auto gateway = co_await client.server()->gateway(client.profile().id, sessionID, token);
    // The observed session may have a newer runtime session than this chat's connection knows.
    if (idleActivity && gateway->runtimeID() != idleActivity->runtimeID)
        gateway->clearRuntime();
    // Cancelling closes the connection, which ends a waiting request or event stream at once.
    const auto closeOnCancel = token.onCancel([gateway] { gateway->close(); });
    // The failure is stored so that the gateway is closed on success and failure alike before
    // anything is thrown. Errors from the steps above the try bypass streamFailure and keep their
    // own type.
    std::exception_ptr failure;
    try {
        co_await converse(client, gateway, sessionID, std::move(input), std::move(attachments),
            idleActivity.has_value(), std::move(onEvent), token);
    } catch (...) {
        failure = std::current_exception();
    }
    gateway->close();
    if (failure)
        std::rethrow_exception(streamFailure(failure, token));
}

} // namespace

// Passes a copy of this client into the coroutine, so the stream can outlive the object it was
// started on.
QCoro::Task<void> VoderiClient::stream(QString sessionID, QString input, QList<ChatAttachment> attachments,
    std::optional<SessionActivity> idleActivity, EventHandler onEvent, CancellationToken token) const
{
    return streamReply(*this, std::move(sessionID), std::move(input), std::move(attachments), std::move(idleActivity),
        std::move(onEvent), std::move(token));
}
