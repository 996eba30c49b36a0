#include "transcript/TranscriptPatchEngine.h"

#include "async/Detach.h"
#include "errors/JsonError.h"
#include "text/ExternalLink.h"
#include "transcript/TranscriptPage.h"
#include "transcript/TranscriptPatch.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Patches go out at most this often while the chat changes.
constexpr auto coalescingDelay = 33ms;
// About how many characters of rows one patch holds (at least one row): the page reads and takes
// in this much in a few milliseconds.
constexpr qsizetype patchBudget = 64 * 1024;
// At most this much of a long text goes in one patch, the rest in the patches after it: the page
// starts drawing the text's first blocks while the rest is on its way.
constexpr qsizetype textPiece = 256 * 1024;

} // namespace

TranscriptPatchEngine::TranscriptPatchEngine(TranscriptPage &page, std::shared_ptr<Clock> clock, QObject *parent)
    : QObject(parent)
    , m_page(page)
    , m_clock(std::move(clock))
{
    connect(&m_builder.thumbnails(), &TranscriptThumbnails::thumbnailReady, this, &TranscriptPatchEngine::schedulePush);
}

void TranscriptPatchEngine::setDocument(WebTranscriptDocument document)
{
    m_document = std::move(document);
    schedulePush();
}

void TranscriptPatchEngine::stop()
{
    m_ready = false;
    if (m_pending)
        m_pending->cancel();
    m_pending.reset();
}

void TranscriptPatchEngine::schedulePush()
{
    if (!m_ready || m_sending || m_pending)
        return;
    m_pending = CancellationSource::linkedTo({m_guard.token()});
    detach(pushLater(m_pending->token()),
        [](const std::exception_ptr &) { qWarning("transcript: the patch delay failed"); });
}

QCoro::Task<void> TranscriptPatchEngine::pushLater(CancellationToken token)
{
    const std::shared_ptr<Clock> clock = m_clock;
    co_await clock->sleep(coalescingDelay, token);
    if (token.isCancelled())
        co_return;
    m_pending.reset();
    push();
}

void TranscriptPatchEngine::push()
{
    if (!m_ready || m_sending || !m_document)
        return;
    const WebTranscriptDocument document = *m_document;
    const bool sameSession = m_sentSession == document.session;
    if (!sameSession) {
        m_sentRows.clear();
        m_sentOrder.reset();
        m_builder.thumbnails().clear();
    }

    const QStringList order = TranscriptRowBuilder::pageRowIDs(document.rows);
    QList<WebTranscriptRow> rows;
    // What the page has of each row: the same, another version, or nothing.
    enum class OnPage { Same, Other, Nothing };
    QList<OnPage> onPage;
    rows.reserve(document.rows.size());
    onPage.reserve(document.rows.size());
    for (qsizetype index = 0; index < document.rows.size(); ++index) {
        WebTranscriptRow row = m_rowCache.row(m_builder, document.rows[index], order[index], document);
        const auto sent = m_sentRows.constFind(row.id);
        onPage.append(sent == m_sentRows.cend() ? OnPage::Nothing : *sent == row ? OnPage::Same : OnPage::Other);
        rows.append(std::move(row));
    }
    m_builder.thumbnails().releaseSourcesNotLookedUp();
    m_rowCache.keepOnly(order);

    // Rows the page shows otherwise go out at once. Rows it lacks go out the last first, about a
    // budget's worth a patch (at least one): the end of a long chat that opens arrives and shows
    // first, the rows above it follow, and no patch holds the page long.
    QList<bool> goes(rows.size(), false);
    qsizetype added = 0;
    bool full = false;
    for (qsizetype index = rows.size() - 1; index >= 0; --index) {
        if (onPage[index] == OnPage::Nothing && !full) {
            const qsizetype size = std::min(rows[index].approximateJsonSize(), textPiece);
            full = added > 0 && added + size > patchBudget;
            if (!full)
                added += size;
        }
        goes[index] = onPage[index] == OnPage::Other || (onPage[index] == OnPage::Nothing && !full);
    }
    // What the page shows once it has applied this patch: the rows it has, those that go (as it
    // then holds them), in this order; rows still to come are left out.
    QList<WebTranscriptRow> going;
    QStringList shownOrder;
    QList<TranscriptPatch::Change> changed;
    shownOrder.reserve(rows.size());
    for (qsizetype index = 0; index < rows.size(); ++index) {
        if (goes[index]) {
            const auto sent = m_sentRows.constFind(rows[index].id);
            changed.append(
                TranscriptPatch::Change::of(rows[index], sent == m_sentRows.cend() ? nullptr : &*sent, textPiece));
            going.append(changed.last().row);
        } else if (onPage[index] == OnPage::Nothing) {
            continue;
        }
        shownOrder.append(order[index]);
    }
    const bool sameOrder = m_sentOrder == shownOrder;
    if (sameSession && changed.isEmpty() && sameOrder && m_sentCount == document.sentCount
        && m_sentLoading == document.loading) {
        scrollToLatest();
        return;
    }

    ++m_revision;
    TranscriptPatch patch;
    patch.session = document.session;
    patch.revision = m_revision;
    patch.sent = document.sentCount;
    patch.loading = document.loading;
    if (!sameOrder)
        patch.order = shownOrder;
    patch.changed = std::move(changed);
    QString text;
    try {
        text = QString::fromUtf8(patch.toJson());
    } catch (const JsonError &) {
        return;
    }

    m_sending = true;
    m_page.update(text, [this, guard = m_guard.token(), going, shownOrder, document](bool applied) {
        if (!guard.isCancelled())
            finishPush(applied, going, shownOrder, document);
    });
}

void TranscriptPatchEngine::finishPush(
    bool applied, const QList<WebTranscriptRow> &going, const QStringList &order, const WebTranscriptDocument &document)
{
    m_sending = false;
    if (!applied) {
        m_ready = false;
        Q_EMIT updateFailed();
        return;
    }
    // Only the rows that went change; the others the page had are in the order as they were. The
    // rows it no longer shows are sought only when there are some.
    for (const WebTranscriptRow &row : going)
        m_sentRows.insert(row.id, row);
    if (m_sentRows.size() != order.size()) {
        const QSet<QString> shown(order.cbegin(), order.cend());
        m_sentRows.removeIf([&](const auto &row) { return !shown.contains(row.key()); });
    }
    m_sentOrder = order;
    m_sentSession = document.session;
    m_sentCount = document.sentCount;
    m_sentLoading = document.loading;
    scrollToLatest();
    schedulePush();
}

void TranscriptPatchEngine::scrollToLatest()
{
    if (!m_document || m_document->latestRequest == m_latestRequest)
        return;
    m_latestRequest = m_document->latestRequest;
    m_page.showLatest();
}

void TranscriptPatchEngine::receive(const QJsonValue &message)
{
    if (!message.isObject())
        return;
    const QJsonObject body = message.toObject();
    const QJsonValue kind = body.value("kind"_L1);
    if (!kind.isString() || !m_document)
        return;
    const QString name = kind.toString();
    if (name == "ready"_L1) {
        m_ready = true;
        Q_EMIT pageReady();
        schedulePush();
    } else if (name == "following"_L1) {
        if (const QJsonValue value = body.value("value"_L1); value.isBool())
            Q_EMIT followingReported(value.toBool());
    } else if (name == "interaction"_L1) {
        Q_EMIT interacted();
    } else if (name == "link"_L1) {
        if (const QJsonValue text = body.value("url"_L1); text.isString()) {
            if (const std::optional<QUrl> url = externalLink(text.toString()))
                Q_EMIT linkFollowed(*url);
        }
    } else if (name == "attachment"_L1 || name == "attachmentVisible"_L1) {
        const QJsonValue rowID = body.value("rowID"_L1);
        const QJsonValue id = body.value("id"_L1);
        if (!rowID.isString() || !id.isString())
            return;
        const std::optional<MessageAttachment> found = attachment(rowID.toString(), id.toString());
        if (!found)
            return;
        if (name == "attachment"_L1)
            Q_EMIT attachmentPreviewRequested(*found);
        else
            Q_EMIT attachmentShown(*found);
    }
}

std::optional<MessageAttachment> TranscriptPatchEngine::attachment(
    const QString &rowID, const QString &attachmentID) const
{
    const qsizetype index = TranscriptRowBuilder::pageRowIDs(m_document->rows).indexOf(rowID);
    const ChatMessage *message = index < 0 ? nullptr : m_document->rows[index].content.message();
    if (!message)
        return std::nullopt;
    for (const MessageAttachment &attachment : message->attachments) {
        if (attachment.id == attachmentID)
            return attachment;
    }
    return std::nullopt;
}
