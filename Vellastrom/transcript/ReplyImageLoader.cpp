/*
 * Turns the picture addresses of one text into decoded images, one request at a time. Setting a
 * text gives m_loading its key, and load() then walks that text's addresses, awaiting fetch() for
 * each and storing what arrives in m_images. The same map tells load() which addresses to skip, so
 * a picture already held is not requested again. A cancellation token runs through both
 * coroutines.
 */
#include "transcript/ReplyImageLoader.h"

#include "async/ReplyWait.h"
#include "transcript/ReplyDocument.h"

#include <QCoro/QCoroFuture>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace {

constexpr int maximumRedirects = 5;

struct ReplyDeleter
{
    // The waiting coroutine may resume from inside one of the reply's own signals, where deleting
    // it directly would pull the object from under its emitter.
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

} // namespace

ReplyImageLoader::ReplyImageLoader(QObject *parent)
    : QObject(parent)
    , m_loading([this](QString text, CancellationToken token) { return load(std::move(text), std::move(token)); },
          [](const std::exception_ptr &) { qWarning("reply text: loading its pictures failed"); })
{ }

ReplyImageLoader::~ReplyImageLoader() = default;

void ReplyImageLoader::setText(const QString &text)
{
    m_loading.setKey(text);
}

// Both values are read as a request starts, so a request already under way keeps the limits it
// began with.
void ReplyImageLoader::setLimits(qint64 maximumBytes, std::chrono::milliseconds timeout)
{
    m_maximumBytes = maximumBytes;
    m_timeout = timeout;
}

QCoro::Task<void> ReplyImageLoader::load(QString text, CancellationToken token)
{
    for (const QUrl &url : replyImageURLs(text)) {
        const QString scheme = url.scheme().toLower();
        if (m_images.contains(url) || (scheme != u"https" && scheme != u"http"))
            continue;
        const QImage image = co_await fetch(url, token);
        // Checked before m_images is touched, so a picture for a cancelled text is neither stored
        // nor announced.
        if (token.isCancelled())
            co_return;
        // A null image stands for a failed request, an oversized answer or undecodable bytes.
        // Nothing is recorded for it, so a later load does not skip the address.
        if (image.isNull())
            continue;
        m_images.insert(url, image);
        Q_EMIT imageLoaded();
    }
}

QCoro::Task<QImage> ReplyImageLoader::fetch(QUrl url, CancellationToken token)
{
    if (!m_network)
        m_network = std::make_shared<QNetworkAccessManager>();
    // Kept alive by this coroutine until its reply has gone, even when the loader goes first.
    const std::shared_ptr<QNetworkAccessManager> network = m_network;
    QNetworkRequest request(url);
    // A plain request: no cookies sent or kept, no credentials, never from https down to http.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(maximumRedirects);
    request.setTransferTimeout(int(m_timeout.count()));
    const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(network->get(request));
    // Copied so that one limit holds for the whole request and the code after the waits needs no
    // member of a loader that may be gone.
    const qint64 maximumBytes = m_maximumBytes;
    // The total is -1 while the length is unknown, and then only the received count can stop the
    // download.
    connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
        [reply = reply.get(), maximumBytes](qint64 received, qint64 total) {
            if (received > maximumBytes || total > maximumBytes)
                reply->abort();
        });
    co_await waitForReply(reply.get(), token);

    // An answer without an HTTP status reads as 0 here and is refused.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
        co_return QImage();
    // The whole answer may have arrived before its progress could stop it.
    const QByteArray bytes = reply->read(maximumBytes + 1);
    // Reading one byte past the limit reveals an excess without taking in the rest: with the
    // default of 10485760, a size of 10485761 means too large.
    if (bytes.size() > maximumBytes)
        co_return QImage();
    // Named, not written inside the co_await: g++ 12 would destroy the closure twice.
    QFuture<QImage> decoding = QtConcurrent::run([bytes] { return QImage::fromData(bytes); });
    QImage image = co_await decoding;
    co_return image;
}
