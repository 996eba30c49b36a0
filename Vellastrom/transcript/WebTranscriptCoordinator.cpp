/*
 * Stands between one web view, an open chat and the patch engine. Changes to the source, the
 * profile or the latest request lead to refresh(), which gathers a whole document and hands it to
 * m_engine. The engine's patches come back through update() and go out over the bridge, and the
 * answer returns through finishUpdate(). Alongside this, componentComplete() publishes the page's
 * URL, the view reports how the load went, and a watchdog waits for the engine to become ready.
 * Failures on either path leave as renderingFailed().
 */
#include "transcript/WebTranscriptCoordinator.h"

#include "async/Detach.h"
#include "attachments/AttachmentValue.h"
#include "model/ProfileListModel.h"
#include "support/ModelConnections.h"
#include "text/UuidText.h"
#include "transcript/TranscriptBridge.h"

#include <QColor>
#include <QDesktopServices>
#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString missingText = u"The bundled transcript renderer is missing."_s;
const QString loadFailedText = u"Couldn’t load the bundled conversation renderer."_s;
const QString notStartedText = u"The conversation renderer didn’t finish starting. Retry to reload it."_s;
const QString interruptedText = u"The conversation renderer was interrupted. Retry to reload it."_s;
const QString stoppedRespondingText = u"The conversation renderer stopped responding. Retry to reload it."_s;

// The page must announce itself this long after its load finished.
constexpr auto startupLimit = 10s;

// "rgba(r, g, b, a)", the one colour form the page accepts.
QString cssColour(const QColor &colour)
{
    // Black with an alpha of 128 out of 255 becomes "rgba(0, 0, 0, 0.502)"; the ends of the range
    // are written as plain 1 and 0.
    const double alpha = colour.alphaF();
    const QString alphaText = alpha >= 1 ? u"1"_s : alpha <= 0 ? u"0"_s : QString::number(alpha, 'f', 3);
    return u"rgba(%1, %2, %3, %4)"_s.arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(alphaText);
}

} // namespace

WebTranscriptCoordinator::WebTranscriptCoordinator(QObject *parent)
    : QObject(parent)
    , m_clock(Clock::system())
    , m_pageUrl(u"qrc:/Transcript/index.html"_s)
    , m_bridge(new TranscriptBridge([this](const QJsonValue &message) { m_engine.receive(message); },
          [this](int sequence, bool applied) { finishUpdate(sequence, applied); }, this))
    , m_engine(*this, m_clock)
{
    // Cancelling makes the waiting watch() return without reporting a failure.
    connect(&m_engine, &TranscriptPatchEngine::pageReady, this, [this] {
        if (m_startup)
            m_startup->cancel();
        m_startup.reset();
    });
    connect(&m_engine, &TranscriptPatchEngine::followingReported, this, &WebTranscriptCoordinator::followingReported);
    connect(&m_engine, &TranscriptPatchEngine::interacted, this, &WebTranscriptCoordinator::interacted);
    connect(
        &m_engine, &TranscriptPatchEngine::linkFollowed, this, [](const QUrl &url) { QDesktopServices::openUrl(url); });
    connect(&m_engine, &TranscriptPatchEngine::attachmentPreviewRequested, this,
        [this](const MessageAttachment &attachment) {
            Q_EMIT attachmentPreviewRequested(QVariant::fromValue(AttachmentValue{attachment, attachment.data}));
        });
    // The page showing an attachment is no request to retry, so a fetch that failed before is not
    // repeated here.
    connect(&m_engine, &TranscriptPatchEngine::attachmentShown, this, [this](const MessageAttachment &attachment) {
        if (m_source)
            m_source->loadAttachmentPreview(attachment, false);
    });
    connect(&m_engine, &TranscriptPatchEngine::updateFailed, this, [this] { fail(stoppedRespondingText); });
    updatePageAppearance();
}

WebTranscriptCoordinator::~WebTranscriptCoordinator() = default;

void WebTranscriptCoordinator::setSource(TranscriptSource *source)
{
    if (m_source == source)
        return;
    // Without this, changes in the previous chat would go on triggering refresh() for the new one.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source)
        connect(m_source, &TranscriptSource::transcriptChanged, this, &WebTranscriptCoordinator::refresh);
    Q_EMIT sourceChanged();
    refresh();
}

void WebTranscriptCoordinator::setProfileName(const QString &name)
{
    if (m_profileName == name)
        return;
    m_profileName = name;
    Q_EMIT profileNameChanged();
    refresh();
}

void WebTranscriptCoordinator::setProfileID(const QString &id)
{
    if (m_profileID == id)
        return;
    m_profileID = id;
    Q_EMIT profileIDChanged();
    refresh();
}

ProfileListModel *WebTranscriptCoordinator::profiles() const
{
    return m_profiles;
}

void WebTranscriptCoordinator::setProfiles(ProfileListModel *profiles)
{
    if (m_profiles == profiles)
        return;
    // The old list's connections go first, so that only the current list can trigger refresh().
    disconnectAll(m_profileConnections);
    m_profiles = profiles;
    if (profiles)
        m_profileConnections = connectToChanges(profiles, this, [this] { refresh(); });
    Q_EMIT profilesChanged();
    refresh();
}

void WebTranscriptCoordinator::setLatestRequest(int request)
{
    if (m_latestRequest == request)
        return;
    m_latestRequest = request;
    Q_EMIT latestRequestChanged();
    refresh();
}

void WebTranscriptCoordinator::setPageUrl(const QUrl &url)
{
    if (m_pageUrl == url)
        return;
    m_pageUrl = url;
    Q_EMIT pageUrlChanged();
}

void WebTranscriptCoordinator::setAppearance(const QVariantMap &appearance)
{
    if (m_appearance == appearance)
        return;
    m_appearance = appearance;
    Q_EMIT appearanceChanged();
    updatePageAppearance();
}

void WebTranscriptCoordinator::updatePageAppearance()
{
    // The page draws in the application's font unless told otherwise.
    const QFont font = QGuiApplication::font();
    // The order decides who wins: the font defaults go in first, the given values overwrite them,
    // and "colors" is replaced last, since the loop has just copied it with its unconverted
    // colours.
    QVariantMap forPage{{u"fontFamily"_s, font.family()}, {u"fontSize"_s, QFontInfo(font).pixelSize()}};
    for (auto value = m_appearance.cbegin(); value != m_appearance.cend(); ++value)
        forPage.insert(value.key(), value.value());
    QVariantMap colours;
    const QVariantMap given = m_appearance.value(u"colors"_s).toMap();
    for (auto colour = given.cbegin(); colour != given.cend(); ++colour)
        colours.insert(colour.key(), cssColour(colour.value().value<QColor>()));
    forPage.insert(u"colors"_s, colours);
    if (m_bridge)
        m_bridge->setAppearance(forPage);
}

QObject *WebTranscriptCoordinator::bridge() const
{
    return m_bridge;
}

void WebTranscriptCoordinator::setClock(std::shared_ptr<Clock> clock)
{
    // Affects watchdogs started from now on; one already waiting keeps the clock it began with.
    m_clock = std::move(clock);
}

void WebTranscriptCoordinator::componentComplete()
{
    // QFile reaches resources by a leading colon, so "qrc:/Transcript/index.html" is looked up as
    // ":/Transcript/index.html". A URL of another scheme is reported as missing without a lookup.
    if (m_pageUrl.scheme() == u"qrc" && QFile::exists(u':' + m_pageUrl.path())) {
        m_documentUrl = m_pageUrl;
        Q_EMIT documentUrlChanged();
        return;
    }
    // Reported after the view has been built, not while it is being built.
    QTimer::singleShot(0, this, [this] { fail(missingText); });
}

bool WebTranscriptCoordinator::isDocument(const QUrl &url) const
{
    // Before componentComplete() has found the page, no URL matches. Normalizing lets
    // "qrc:/Transcript/./index.html" match, while a URL with an added query or fragment remains a
    // different one.
    return !m_documentUrl.isEmpty() && url.adjusted(QUrl::NormalizePathSegments) == m_documentUrl;
}

bool WebTranscriptCoordinator::allowsNavigation(const QUrl &url, bool isMainFrame) const
{
    return isMainFrame && isDocument(url);
}

void WebTranscriptCoordinator::loadSucceeded(const QUrl &url)
{
    // A finished load doesn't yet mean that the page's script runs, so the wait for the engine to
    // be ready starts here.
    if (isDocument(url))
        startWatchdog();
}

void WebTranscriptCoordinator::loadFailed(const QUrl &url)
{
    if (!isDocument(url))
        return;
    m_engine.stop();
    fail(loadFailedText);
}

void WebTranscriptCoordinator::renderProcessTerminated()
{
    m_engine.stop();
    fail(interruptedText);
}

void WebTranscriptCoordinator::startWatchdog()
{
    // The page may have announced itself before its load was reported; there is nothing left to
    // wait for then.
    if (m_engine.isReady())
        return;
    // A watchdog already running is let go, not cancelled: it finds the same conditions.
    m_startup = CancellationSource::linkedTo({m_guard.token()});
    detach(watch(m_startup->token()),
        [](const std::exception_ptr &) { qWarning("transcript: the start-up watchdog failed"); });
}

QCoro::Task<void> WebTranscriptCoordinator::watch(CancellationToken token)
{
    // The local pointer keeps the clock alive across the wait, even if setClock() replaces the
    // member meanwhile.
    const std::shared_ptr<Clock> clock = m_clock;
    co_await clock->sleep(startupLimit, token);
    // The token is tested first because it is linked to m_guard: a cancelled wait must not go on
    // to read m_engine.
    if (!token.isCancelled() && !m_engine.isReady())
        fail(notStartedText);
}

void WebTranscriptCoordinator::fail(const QString &message)
{
    Q_EMIT renderingFailed(message);
}

void WebTranscriptCoordinator::refresh()
{
    // Without a source nothing is sent, so the engine keeps the last document it was given.
    if (!m_source)
        return;
    WebTranscriptDocument document;
    document.rows = m_source->rows();
    // Switching the server connection, the profile or the chat session changes this string, which
    // marks the document as belonging to another conversation.
    document.session = uuidText(m_source->connectionID()) + u':' + m_profileID + u':' + m_source->sessionID();
    document.profileName = m_profileName;
    document.profileID = m_profileID;
    if (m_profiles)
        document.profiles = m_profiles->values();
    document.isSending = m_source->isBusy();
    document.activeTurnID = m_source->activeTurnID();
    document.sentCount = m_source->sentMessageCount();
    document.loading = m_source->isLoadingEarlierMessages();
    document.attachmentPreviews = m_source->attachmentPreviews();
    document.latestRequest = m_latestRequest;
    m_engine.setDocument(std::move(document));
}

void WebTranscriptCoordinator::update(const QString &patch, std::function<void(bool)> done)
{
    if (!m_bridge) {
        // Answered at once, within the call, since no reply can come without a bridge.
        done(false);
        return;
    }
    // Stored before the signal goes out, so that an answer arriving during the emit finds its
    // callback. One callback is held at a time: a second update() before the answer replaces the
    // first, which is then not called.
    m_updateDone = std::move(done);
    Q_EMIT m_bridge->update(++m_updateSequence, patch);
}

void WebTranscriptCoordinator::finishUpdate(int sequence, bool applied)
{
    // Only the newest patch counts. Once patch 5 has gone out, a late answer to patch 4 is
    // ignored, and a repeated answer to 5 finds no callback left.
    if (sequence != m_updateSequence || !m_updateDone)
        return;
    // The member is emptied before the call, so the callback may itself start the next update()
    // without its new callback being wiped afterwards.
    std::exchange(m_updateDone, nullptr)(applied);
}

void WebTranscriptCoordinator::showLatest()
{
    if (m_bridge)
        Q_EMIT m_bridge->latest();
}
