/*
 * Runs the updater as a state machine over m_phase, with one cancellable operation at a time. A
 * check reads the feed and stores a newer entry in m_entry; a download streams that entry's file
 * into a temporary file, verifies it and renames it. A separate schedule loop sleeps until the
 * next check is due and starts it only when the phase is idle. Nothing runs until start has been
 * called with a complete configuration. Starting an operation cancels the previous one, so
 * coroutines test their token after suspending, before they change shared state.
 */
#include "FeedUpdater.h"

#include "UpdateError.h"
#include "UpdateSignature.h"
#include "async/Clock.h"
#include "async/Detach.h"
#include "async/ReplyWait.h"
#include "defaults/UserDefaults.h"
#include "errors/NetworkError.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto checkInterval = 24h;
// Limits the time without any data, not the whole transfer, so a slow but steady download
// continues.
constexpr int transferTimeoutMs = 30'000;
constexpr qint64 feedSizeLimit = 1 << 20;

// Owns a reply until the coroutine ends; the network manager may have deleted it first (the
// updater was destroyed mid-request).
class ReplyHandle
{
public:
    explicit ReplyHandle(QNetworkReply *reply)
        : m_reply(reply)
    { }
    ReplyHandle(const ReplyHandle &) = delete;
    ReplyHandle &operator=(const ReplyHandle &) = delete;
    ~ReplyHandle()
    {
        // Deletion waits for the event loop, because the coroutine may be ending inside one of the
        // reply's own signals.
        if (m_reply)
            m_reply->deleteLater();
    }

    QNetworkReply *get() const { return m_reply; }
    QNetworkReply &operator*() const { return *m_reply; }
    QNetworkReply *operator->() const { return m_reply; }

private:
    QPointer<QNetworkReply> m_reply;
};

QNetworkRequest updateRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    // A cached feed could hide a new release, so the cache is bypassed.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    return request;
}

// Throws the transport failure or the unexpected status of a finished reply.
void throwIfFailed(const QNetworkReply &reply)
{
    // Tested before the status, since a reply that never reached a server has no status and would
    // read as 0.
    if (auto error = NetworkError::fromReply(reply))
        throw UpdateError(u"The update server could not be reached. "_s + error->message());
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200)
        throw UpdateError(u"The update server answered with status %1."_s.arg(status));
}

// The name a verified download is kept under: "Vellastrom-<version>" with the download's own
// suffix (".deb", ".tar.gz", ".AppImage") when it has a plain one; never an existing file's name.
QString downloadTarget(const QString &directory, const UpdateFeedEntry &entry)
{
    // Each part must begin with a letter: "app-1.2.tar.gz" gives ".tar.gz", not ".2.tar.gz".
    // Without a match the suffix is empty.
    static const QRegularExpression plainSuffix(u"(\\.[A-Za-z][A-Za-z0-9]{0,11}){1,2}$"_s);
    const QString suffix = plainSuffix.match(QFileInfo(entry.downloadUrl.path()).fileName()).captured();
    const QString base = directory + u"/Vellastrom-"_s + entry.version.toString();
    QString candidate = base + suffix;
    for (int copy = 2; QFileInfo::exists(candidate); ++copy)
        candidate = base + u"-"_s + QString::number(copy) + suffix;
    return candidate;
}

} // namespace

FeedUpdater::FeedUpdater(FeedUpdaterConfiguration configuration, std::shared_ptr<UserDefaults> defaults,
    std::shared_ptr<Clock> clock, QObject *parent)
    : UpdaterBackend(parent)
    , m_configuration(std::move(configuration))
    , m_defaults(std::move(defaults))
    , m_clock(std::move(clock))
{
    // Redirects are followed, but not from https down to http.
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

FeedUpdater::~FeedUpdater()
{
    if (m_schedule)
        m_schedule->cancel();
    if (m_operation)
        m_operation->cancel();
}

void FeedUpdater::start()
{
    if (m_started)
        return;
    // Set before the two calls below, which both do nothing useful while it is false.
    m_started = true;
    updateCanCheck();
    restartSchedule();
}

// A missing feed address, key or folder keeps both manual and scheduled checks off.
bool FeedUpdater::isConfigured() const
{
    return m_configuration.feedUrl.isValid() && !m_configuration.feedUrl.isEmpty()
        && !m_configuration.publicKey.isEmpty() && !m_configuration.downloadDirectory.isEmpty();
}

bool FeedUpdater::canCheckForUpdates() const
{
    return m_canCheck;
}

void FeedUpdater::updateCanCheck()
{
    // A check is refused while another check or a download runs, but allowed from an offer, a
    // result or a failure.
    const bool canCheck = m_started && isConfigured() && m_phase != Phase::checking && m_phase != Phase::downloading;
    if (canCheck == m_canCheck)
        return;
    m_canCheck = canCheck;
    Q_EMIT canCheckForUpdatesChanged(canCheck);
}

// Daily checks are on until the user turns them off; downloads wait for the user's click.
bool FeedUpdater::automaticallyChecksForUpdates() const
{
    // An unset key must be told apart from a stored false, which toBool alone would not do.
    const QVariant stored = m_defaults->value(QLatin1StringView(automaticChecksKey));
    return stored.isValid() ? stored.toBool() : true;
}

void FeedUpdater::setAutomaticallyChecksForUpdates(bool enabled)
{
    if (enabled == automaticallyChecksForUpdates())
        return;
    // Stored before restartSchedule, which reads the preference back to decide whether to run.
    m_defaults->setValue(QLatin1StringView(automaticChecksKey), enabled);
    Q_EMIT automaticallyChecksForUpdatesChanged(enabled);
    restartSchedule();
}

bool FeedUpdater::automaticallyDownloadsUpdates() const
{
    return m_defaults->value(QLatin1StringView(automaticDownloadsKey)).toBool();
}

void FeedUpdater::setAutomaticallyDownloadsUpdates(bool enabled)
{
    if (enabled == automaticallyDownloadsUpdates())
        return;
    m_defaults->setValue(QLatin1StringView(automaticDownloadsKey), enabled);
    Q_EMIT automaticallyDownloadsUpdatesChanged(enabled);
}

bool FeedUpdater::isWindowShown() const
{
    switch (m_phase) {
    case Phase::idle:
        return false;
    case Phase::checking:
    case Phase::upToDate:
        return m_userInitiated;
    case Phase::available:
    case Phase::downloading:
    case Phase::downloaded:
    case Phase::failed:
        return true;
    }
    return false;
}

QString FeedUpdater::phaseName() const
{
    return QString::fromLatin1(QMetaEnum::fromType<Phase>().valueToKey(int(m_phase)));
}

QString FeedUpdater::availableVersion() const
{
    return m_entry ? m_entry->versionText : QString();
}

QString FeedUpdater::releaseNotes() const
{
    return m_entry ? m_entry->releaseNotes : QString();
}

qint64 FeedUpdater::bytesTotal() const
{
    return m_entry ? m_entry->size : 0;
}

void FeedUpdater::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    // The phase changes before the signal, so that listeners reading the properties see the new
    // state.
    m_phase = phase;
    Q_EMIT phaseChanged();
    updateCanCheck();
}

void FeedUpdater::fail(QString message)
{
    m_errorMessage = std::move(message);
    // setPhase is silent when the phase stays the same, but the new message still has to reach the
    // window, and errorMessage is announced through phaseChanged.
    if (m_phase == Phase::failed)
        Q_EMIT phaseChanged();
    else
        setPhase(Phase::failed);
}

void FeedUpdater::checkForUpdates()
{
    if (!m_canCheck)
        return;
    startOperation(&FeedUpdater::userCheck);
}

void FeedUpdater::downloadUpdate()
{
    if (m_phase != Phase::available || !m_entry)
        return;
    startOperation(&FeedUpdater::download);
}

void FeedUpdater::dismiss()
{
    // Cancelled before the phase returns to idle, so the ended operation's handlers do not report
    // a failure over it.
    if (m_operation)
        m_operation->cancel();
    m_operation.reset();
    m_userInitiated = false;
    setPhase(Phase::idle);
}

void FeedUpdater::startOperation(QCoro::Task<void> (FeedUpdater::*operation)(CancellationToken))
{
    if (m_operation)
        m_operation->cancel();
    // Linked to the lifetime guard, so the operation can be ended by a newer one, by dismiss or by
    // the updater's destruction.
    m_operation = CancellationSource::linkedTo({m_guard.token()});
    // The failure handler may run after the updater is gone, so it holds a weak pointer.
    QPointer<FeedUpdater> self(this);
    detach((this->*operation)(m_operation->token()), [self](std::exception_ptr) {
        if (self)
            self->fail(u"The update could not be completed."_s);
    });
}

void FeedUpdater::restartSchedule()
{
    // The old loop is cancelled first; otherwise two loops would start checks side by side.
    if (m_schedule)
        m_schedule->cancel();
    m_schedule.reset();
    if (!m_started || !isConfigured() || !automaticallyChecksForUpdates())
        return;
    m_schedule = CancellationSource::linkedTo({m_guard.token()});
    detach(runSchedule(m_schedule->token()), {});
}

QCoro::Task<void> FeedUpdater::runSchedule(CancellationToken token)
{
    for (;;) {
        const QDateTime lastCheck
            = QDateTime::fromString(m_defaults->value(QLatin1StringView(lastCheckKey)).toString(), Qt::ISODateWithMs);
        // With no readable last check the wait stays zero and a check is due at once. A check 20
        // hours ago leaves 4 hours to wait; one 30 hours ago gives a negative time, raised to
        // zero.
        Clock::Duration wait{0};
        if (lastCheck.isValid()) {
            const auto due = lastCheck.toUTC().addSecs(std::chrono::seconds(checkInterval).count());
            wait = std::max(Clock::Duration{0},
                Clock::Duration(std::chrono::milliseconds(QDateTime::currentDateTimeUtc().msecsTo(due))));
        }
        co_await m_clock->sleep(wait, token);
        // Stops a schedule that was replaced or switched off while it slept.
        token.throwIfCancelled();
        // A window already open (a check, an offer or a download) is left alone until tomorrow.
        if (m_phase == Phase::idle)
            startOperation(&FeedUpdater::automaticCheck);
        else
            m_defaults->setValue(
                QLatin1StringView(lastCheckKey), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    }
}

QCoro::Task<void> FeedUpdater::userCheck(CancellationToken token)
{
    return check(true, std::move(token));
}

QCoro::Task<void> FeedUpdater::automaticCheck(CancellationToken token)
{
    return check(false, std::move(token));
}

QCoro::Task<void> FeedUpdater::check(bool userInitiated, CancellationToken token)
{
    m_userInitiated = userInitiated;
    m_entry.reset();
    m_errorMessage.clear();
    // Stored before the first suspension, because the schedule loop reads it straight after
    // starting a check and would otherwise find it due again. A failed check therefore counts as
    // the day's check too.
    m_defaults->setValue(QLatin1StringView(lastCheckKey), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    setPhase(Phase::checking);

    std::optional<UpdateFeedEntry> entry;
    try {
        entry = co_await fetchFeed(token);
    } catch (const UpdateError &error) {
        // A cancelled check must not change the phase, which may already belong to a newer
        // operation.
        token.throwIfCancelled();
        // An automatic check fails silently and is tried again when next due; a user's check shows
        // the reason.
        if (userInitiated)
            fail(error.message());
        else
            setPhase(Phase::idle);
        co_return;
    }
    // An equal or older version is no update, so the feed cannot offer a downgrade.
    if (entry->version <= m_configuration.currentVersion) {
        setPhase(userInitiated ? Phase::upToDate : Phase::idle);
        co_return;
    }
    // Filled in before the phase changes, because the version, notes and size are read when
    // phaseChanged arrives.
    m_entry = std::move(entry);
    setPhase(Phase::available);
    // Continues under the same token, so dismiss also ends a download begun by an automatic check.
    if (!userInitiated && automaticallyDownloadsUpdates())
        co_await download(std::move(token));
}

QCoro::Task<UpdateFeedEntry> FeedUpdater::fetchFeed(CancellationToken token)
{
    QNetworkRequest request = updateRequest(m_configuration.feedUrl);
    request.setRawHeader("Accept"_ba, "application/json"_ba);
    const ReplyHandle reply(m_network.get(request));
    QObject::connect(
        reply.get(), &QNetworkReply::downloadProgress, reply.get(), [reply = reply.get()](qint64 received) {
            // Stops an oversized feed while it is arriving; the aborted reply then fails in
            // throwIfFailed before it is parsed.
            if (received > feedSizeLimit)
                reply->abort();
        });
    co_await waitForReply(reply.get(), token);
    throwIfFailed(*reply);
    const QByteArray document = reply->readAll();
    UpdateFeedEntry entry = UpdateFeedEntry::fromJson(document);
    co_return entry;
}

QCoro::Task<void> FeedUpdater::download(CancellationToken token)
{
    // Copied because m_entry can be reset by a later check while this coroutine is suspended.
    const UpdateFeedEntry entry = *m_entry;
    const FeedUpdaterConfiguration configuration = m_configuration;
    m_bytesReceived = 0;
    Q_EMIT bytesReceivedChanged();
    setPhase(Phase::downloading);

    try {
        if (!QDir().mkpath(configuration.downloadDirectory))
            throw UpdateError(u"The download folder could not be created."_s);
        // Created in the download folder itself, so that the final rename stays within one folder.
        // Until auto-removal is turned off, every early exit deletes the file.
        QTemporaryFile file(configuration.downloadDirectory + u"/.vellastrom-update-XXXXXX"_s);
        if (!file.open())
            throw UpdateError(u"The update could not be saved in the download folder."_s);

        const ReplyHandle reply(m_network.get(updateRequest(entry.downloadUrl)));
        bool tooLarge = false;
        bool writeFailed = false;
        const auto receiving = QObject::connect(reply.get(), &QIODevice::readyRead, this, [&, reply = reply.get()] {
            const QByteArray chunk = reply->readAll();
            // Tested before writing: with 1000 bytes announced and 900 received, a chunk of 200
            // aborts the transfer and none of it is stored.
            if (m_bytesReceived + chunk.size() > entry.size) {
                tooLarge = true;
                reply->abort();
                return;
            }
            if (file.write(chunk) != chunk.size()) {
                writeFailed = true;
                reply->abort();
                return;
            }
            m_bytesReceived += chunk.size();
            Q_EMIT bytesReceivedChanged();
        });
        // The handler uses this frame's locals: it must not outlive them.
        const auto disconnect = qScopeGuard([receiving] { QObject::disconnect(receiving); });
        co_await waitForReply(reply.get(), token);
        // The two flags come before throwIfFailed, because abort makes the reply fail too and its
        // network error would hide the real cause.
        if (tooLarge)
            throw UpdateError(u"The downloaded update is larger than announced and was deleted."_s);
        if (writeFailed)
            throw UpdateError(u"The update could not be saved in the download folder."_s);
        throwIfFailed(*reply);
        // Catches a file shorter than announced. The flush puts buffered bytes on disk, since the
        // signature check opens the file by its path.
        if (m_bytesReceived != entry.size || !file.flush())
            throw UpdateError(u"The download did not complete."_s);

        const QString path = file.fileName();
        // Runs on a worker thread, keeping the interface responsive while a large file is read.
        const bool valid
            = co_await QtConcurrent::run(hasValidUpdateSignature, path, entry.signature, configuration.publicKey);
        // Cancelling does not interrupt the worker, so a dismissed download is caught here, before
        // the file gets its final name.
        token.throwIfCancelled();
        if (!valid)
            throw UpdateError(u"The downloaded update is not signed by the Vellastrom publisher and was deleted."_s);

        const QString target = downloadTarget(configuration.downloadDirectory, entry);
        if (!file.rename(target))
            throw UpdateError(u"The update could not be saved in the download folder."_s);
        // Only after the rename succeeds; left on, auto-removal would delete the verified file
        // when this scope ends.
        file.setAutoRemove(false);
        m_downloadedFile = target;
        setPhase(Phase::downloaded);
    } catch (const UpdateError &error) {
        // A cancelled download also arrives here as a failed reply; it ends without showing an
        // error.
        token.throwIfCancelled();
        fail(error.message());
    }
}
