#pragma once

#include "async/Clock.h"
#include "async/LifetimeGuard.h"
#include "transcript/TranscriptRowBuilder.h"
#include "transcript/WebRowCache.h"
#include "transcript/WebTranscriptDocument.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class QJsonValue;
class TranscriptPage;

// Keeps the transcript page in step with the chat: once the page is ready, every change to the
// document goes out as a patch holding only what differs from what the page has applied, at most
// one patch every 33 ms and never two at once. Many changed rows (a chat that opens) go out over
// several patches, the last rows first, each with the order of the rows the page then has. It
// also reads the messages the page posts.
class TranscriptPatchEngine : public QObject
{
    Q_OBJECT

public:
    TranscriptPatchEngine(TranscriptPage &page, std::shared_ptr<Clock> clock, QObject *parent = nullptr);

    // The document as it is now; whatever changed reaches the page with the next patch.
    void setDocument(WebTranscriptDocument document);
    // The page is gone (its process ended, its load failed): nothing more is sent to it.
    void stop();
    bool isReady() const { return m_ready; }

    // One message posted by the page; anything malformed or unknown is dropped.
    void receive(const QJsonValue &message);

Q_SIGNALS:
    void pageReady();
    void followingReported(bool following);
    void interacted();
    // An http, https or mailto link the user followed in the page, as it may be opened (a mail
    // link keeps only its addresses and its subject, cc, bcc and body).
    void linkFollowed(const QUrl &url);
    void attachmentPreviewRequested(const MessageAttachment &attachment);
    // The page shows an attachment whose bytes it has no thumbnail for yet.
    void attachmentShown(const MessageAttachment &attachment);
    // The page threw on a patch; the exchange with it has ended.
    void updateFailed();

private:
    void schedulePush();
    QCoro::Task<void> pushLater(CancellationToken token);
    void push();
    // `going` are the rows the patch carries, as the page then holds them, and `order` the rows
    // the page then shows.
    void finishPush(bool applied, const QList<WebTranscriptRow> &going, const QStringList &order,
        const WebTranscriptDocument &document);
    void scrollToLatest();
    // A copy: handlers of the signals it is sent with may replace the document.
    std::optional<MessageAttachment> attachment(const QString &rowID, const QString &attachmentID) const;

    TranscriptPage &m_page;
    std::shared_ptr<Clock> m_clock;
    TranscriptRowBuilder m_builder;
    WebRowCache m_rowCache;
    std::optional<WebTranscriptDocument> m_document;
    bool m_ready = false;
    bool m_sending = false;
    std::optional<CancellationSource> m_pending;
    qint64 m_revision = 0;
    // What the page has applied.
    QHash<QString, WebTranscriptRow> m_sentRows;
    std::optional<QStringList> m_sentOrder;
    std::optional<QString> m_sentSession;
    // -1 matches no conversation, so the first patch always goes out.
    qint64 m_sentCount = -1;
    bool m_sentLoading = false;
    qint64 m_latestRequest = 0;
    LifetimeGuard m_guard;
};
