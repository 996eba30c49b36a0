/*
 * Turns a pushed request into the content to show. didReceive() stores the handler and a generic
 * fallback, then starts handle(), which opens the envelope and picks the text. That path and
 * serviceTimeWillExpire() both end in deliver(), where taking the handler out of m_handler decides
 * which one counts. The loser returns without recording an outcome.
 */
#include "service/NotificationService.h"

#include "identity/PushIdentityStore.h"

#include "async/Detach.h"
#include "crypto/Sha256.h"
#include "errors/CancelledError.h"
#include "text/UuidText.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(decryptionLog, "co.brisvel.Corvanel.NotificationDecryption")

} // namespace

NotificationService::NotificationService(std::shared_ptr<PushIdentityStore> store)
    : m_store(std::move(store))
{ }

NotificationContent NotificationService::genericContent(const NotificationContent &request)
{
    // The request's own title, body, sound and thread are left out, so a push that was not opened
    // shows only fixed text, silently.
    NotificationContent content;
    content.identifier = request.identifier;
    content.title = QString::fromLatin1(genericTitle);
    content.body = QString::fromLatin1(genericBody);
    content.userInfo = request.userInfo;
    return content;
}

QString NotificationService::threadIdentifier(const PushDestination &destination)
{
    // The order and the separators are part of the digest's input; changing either gives the same
    // chat a new thread.
    const QString thread = uuidText(destination.serverID) + u':' + uuidText(destination.deviceID) + u':'
        + destination.profileID + u':' + destination.sessionID;
    return Sha256::hexDigest(thread.toUtf8());
}

void NotificationService::didReceive(NotificationContent request, ContentHandler handler)
{
    NotificationContent content = genericContent(request);
    // Handler and fallback are set before handle() is called, because a QCoro task runs at once up
    // to its first suspension and may already deliver. The fallback is a copy, as content is moved
    // away next.
    m_handler = std::move(handler);
    m_fallback = content;
    detach(handle(std::move(content), m_lifetime.token()), {});
}

void NotificationService::serviceTimeWillExpire()
{
    if (!m_handler || !m_fallback)
        return;
    detach(deliver(*m_fallback, QString::fromLatin1(ExtensionDiagnostic::expired), {}), {});
}

QCoro::Task<void> NotificationService::handle(NotificationContent content, CancellationToken alive)
{
    // A local share keeps the store alive while the coroutine is suspended, even if the service
    // goes away.
    const auto store = m_store;
    std::optional<DecryptedPushNotification> opened;
    std::exception_ptr failure;
    try {
        opened = co_await store->openNotification(content.userInfo, alive);
    } catch (const CancelledError &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // From here on members are used through deliver(), so a service that has ended must stop here.
    if (alive.isCancelled())
        co_return;
    if (!opened) {
        qCCritical(decryptionLog, "Encrypted notification could not be opened; generic fallback retained.");
        co_await deliver(std::move(content), QString::fromLatin1(ExtensionDiagnostic::failed), failure);
        co_return;
    }
    QString result;
    if (opened->preview) {
        content.title = opened->preview->title;
        content.body = opened->preview->body;
        result = QString::fromLatin1(ExtensionDiagnostic::decrypted);
    } else {
        // The envelope opened but has no preview: the body comes from the destination, and the
        // result differs from "decrypted" so the application can tell them apart.
        content.title = QString::fromLatin1(genericTitle);
        content.body = opened->destination.notificationBody();
        result = QString::fromLatin1(ExtensionDiagnostic::verifiedWithoutPreview);
    }
    content.playsSound = true;
    content.threadIdentifier = threadIdentifier(opened->destination);
    co_await deliver(std::move(content), result, {});
}

QCoro::Task<void> NotificationService::deliver(NotificationContent content, QString result, std::exception_ptr failure)
{
    // Taken and cleared at once: of the two deliveries only the first finds a handler.
    ContentHandler handler = std::exchange(m_handler, {});
    if (!handler)
        co_return;
    const auto store = m_store;
    // Past this wait only locals are used, not members. The handler runs after the attempt to
    // record, so the outcome is written before the content goes out.
    co_await store->recordExtensionDiagnostic(std::move(result), std::move(failure));
    handler(std::move(content));
}
