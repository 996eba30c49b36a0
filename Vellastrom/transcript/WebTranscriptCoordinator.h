#pragma once

#include "transcript/TranscriptPage.h"
#include "transcript/TranscriptPatchEngine.h"
#include "transcript/TranscriptSource.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QUrl>
#include <QVariant>
#include <QtQmlIntegration>

class ProfileListModel;
class TranscriptBridge;

// Serves one web view of the transcript for its whole life: finds the bundled page, keeps the
// view on it, gives the page the web channel's bridge, feeds it the chat through the patch engine,
// and reports when the renderer fails: missing, not loading, not starting within 10 seconds,
// interrupted, or no longer applying patches. A failed coordinator stays failed; the view makes a
// new web view and coordinator to try again.
class WebTranscriptCoordinator : public QObject, public QQmlParserStatus, private TranscriptPage
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_MOC_INCLUDE("model/ProfileListModel.h")
    QML_ELEMENT
    Q_PROPERTY(TranscriptSource *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QString profileName READ profileName WRITE setProfileName NOTIFY profileNameChanged)
    Q_PROPERTY(QString profileID READ profileID WRITE setProfileID NOTIFY profileIDChanged)
    // The server's bots, to name the other side of a hand-off.
    Q_PROPERTY(ProfileListModel *profiles READ profiles WRITE setProfiles NOTIFY profilesChanged)
    // Raised by the view each time the user asks for the newest messages.
    Q_PROPERTY(int latestRequest READ latestRequest WRITE setLatestRequest NOTIFY latestRequestChanged)
    // Where the page lies among the resources; read once, when the view is complete.
    Q_PROPERTY(QUrl pageUrl READ pageUrl WRITE setPageUrl NOTIFY pageUrlChanged)
    // The page to load: pageUrl once it is found, else empty.
    Q_PROPERTY(QUrl documentUrl READ documentUrl NOTIFY documentUrlChanged)
    // "dark" (bool), "colors": colours by name ("text", "secondary-text", "link", "accent",
    // "bubble", "card", "code-background", "separator"), and optionally "fontFamily" and
    // "fontSize" (pixels) in place of the application's font.
    Q_PROPERTY(QVariantMap appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
    // The object to register with the web channel as "transcript".
    Q_PROPERTY(QObject *bridge READ bridge CONSTANT)

public:
    explicit WebTranscriptCoordinator(QObject *parent = nullptr);
    ~WebTranscriptCoordinator() override;

    TranscriptSource *source() const { return m_source; }
    void setSource(TranscriptSource *source);
    const QString &profileName() const { return m_profileName; }
    void setProfileName(const QString &name);
    const QString &profileID() const { return m_profileID; }
    void setProfileID(const QString &id);
    ProfileListModel *profiles() const;
    void setProfiles(ProfileListModel *profiles);
    int latestRequest() const { return m_latestRequest; }
    void setLatestRequest(int request);
    const QUrl &pageUrl() const { return m_pageUrl; }
    void setPageUrl(const QUrl &url);
    const QUrl &documentUrl() const { return m_documentUrl; }
    const QVariantMap &appearance() const { return m_appearance; }
    void setAppearance(const QVariantMap &appearance);
    QObject *bridge() const;

    // The start-up watchdog's clock; the system clock unless a test sets another.
    void setClock(std::shared_ptr<Clock> clock);

    // Navigation policy: only the page itself, in the main frame.
    Q_INVOKABLE bool allowsNavigation(const QUrl &url, bool isMainFrame) const;
    Q_INVOKABLE void loadSucceeded(const QUrl &url);
    Q_INVOKABLE void loadFailed(const QUrl &url);
    Q_INVOKABLE void renderProcessTerminated();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void sourceChanged();
    void profileNameChanged();
    void profileIDChanged();
    void profilesChanged();
    void latestRequestChanged();
    void pageUrlChanged();
    void documentUrlChanged();
    void appearanceChanged();
    // A failure to show over the transcript; a later one replaces an earlier one.
    void renderingFailed(const QString &message);
    // Whether the page shows the newest rows.
    void followingReported(bool following);
    // The user works in the page: the composer gives up the keyboard focus.
    void interacted();
    // The user opened an attachment (an attachmentValue) in the page.
    void attachmentPreviewRequested(const QVariant &attachment);

private:
    void update(const QString &patch, std::function<void(bool)> done) override;
    void showLatest() override;
    void finishUpdate(int sequence, bool applied);
    void refresh();
    void updatePageAppearance();
    void startWatchdog();
    QCoro::Task<void> watch(CancellationToken token);
    void fail(const QString &message);
    bool isDocument(const QUrl &url) const;

    std::shared_ptr<Clock> m_clock;
    QPointer<TranscriptSource> m_source;
    QString m_profileName;
    QString m_profileID;
    QPointer<ProfileListModel> m_profiles;
    QList<QMetaObject::Connection> m_profileConnections;
    int m_latestRequest = 0;
    QUrl m_pageUrl;
    QUrl m_documentUrl;
    QVariantMap m_appearance;
    // The page may delete what the channel exposes; it is then treated as gone.
    QPointer<TranscriptBridge> m_bridge;
    TranscriptPatchEngine m_engine;
    int m_updateSequence = 0;
    std::function<void(bool)> m_updateDone;
    std::optional<CancellationSource> m_startup;
    LifetimeGuard m_guard;
};
