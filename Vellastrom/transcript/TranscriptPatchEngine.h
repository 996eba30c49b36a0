#pragma once

#include "async/Clock.h"
#include "async/LifetimeGuard.h"
#include "transcript/RowRanges.h"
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
// several patches, the last rows first. A patch costs what changed: only the rows between the
// chunks the document shares with the last one are read, with the rows whose running state
// changed and those with pictures, and it names only the rows that come and go (the whole order
// goes with the first patch of a chat, and when rows the page has change places). It also reads
// the messages the page posts.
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
    // Reads what changed in the document's rows since the last push: the range of them between
    // what both share, as in the old [from, oldTo) and in the new [from, newTo). Every row when
    // `whole` (another chat, other names, repeated ids).
    struct ReadChange
    {
        qsizetype from = 0;
        qsizetype oldTo = 0;
        qsizetype newTo = 0;
        // The page ids the changed range held before.
        ChunkedList<QString> oldIDs;
    };
    ReadChange read(const WebTranscriptDocument &document, bool whole);
    // The rows of the running turn: those of the document's last turn while it sends.
    static RowRanges::Range runningRows(const ChunkedList<ChatRow> &rows, const std::optional<QString> &turn);
    // `going` are the rows the patch carries, as the page then holds them, `removed` the rows it
    // takes away, and `order` the rows the page then shows when the patch gives them all.
    void finishPush(bool applied, const QList<WebTranscriptRow> &going, const QStringList &removed,
        const std::optional<QStringList> &order, const WebTranscriptDocument &document);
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
    // Whether the page has had the order of this chat's rows.
    bool m_sentOrder = false;
    std::optional<QString> m_sentSession;
    // The document's rows as the last push read them, and what it learnt of them: their page
    // ids, how often each row id comes (ids repeat only in odd histories), the rows the page
    // lacks, the rows with pictures (built again each time), and the running turn's rows.
    ChunkedList<ChatRow> m_readRows;
    ChunkedList<QString> m_readIDs;
    QHash<QString, qsizetype> m_idCounts;
    qsizetype m_repeatedIDs = 0;
    RowRanges m_missing;
    RowRanges m_pictures;
    std::optional<QString> m_runningTurn;
    RowRanges m_running;
    // Rows whose long text the page has only the start of: the next patches carry the rest.
    RowRanges m_partial;
    QString m_readProfileName;
    QList<AgentProfile> m_readProfiles;
    // A patch could not be made of what was read: the next push reads every row.
    bool m_readAgain = false;
    // -1 matches no conversation, so the first patch always goes out.
    qint64 m_sentCount = -1;
    bool m_sentLoading = false;
    qint64 m_latestRequest = 0;
    LifetimeGuard m_guard;
};
