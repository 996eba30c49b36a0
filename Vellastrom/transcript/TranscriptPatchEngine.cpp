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

TranscriptPatchEngine::ReadChange TranscriptPatchEngine::read(const WebTranscriptDocument &document, bool whole)
{
    const ChunkedList<ChatRow> &rows = document.rows;
    const auto count = [this](const QString &id, qsizetype step) {
        qsizetype &times = m_idCounts[id];
        if (times + step == 2 && step > 0)
            ++m_repeatedIDs;
        if (times == 2 && step < 0)
            --m_repeatedIDs;
        times += step;
        if (times == 0)
            m_idCounts.remove(id);
    };
    const auto idsOf = [&](qsizetype from, qsizetype to) {
        QList<QString> ids;
        ids.reserve(to - from);
        for (auto row = rows.iteratorAt(from); ids.size() < to - from; ++row)
            ids.append(row->id());
        return ids;
    };

    // Without repeated ids a row's page id is its id, and the rows outside the changed range keep
    // theirs.
    ReadChange change;
    QList<QString> ids;
    whole = whole || m_repeatedIDs > 0;
    if (!whole) {
        change.from = ChunkedList<ChatRow>::samePrefix(m_readRows, rows);
        const qsizetype atEnd = ChunkedList<ChatRow>::sameSuffix(
            m_readRows, rows, std::min(m_readRows.size(), rows.size()) - change.from);
        change.oldTo = m_readRows.size() - atEnd;
        change.newTo = rows.size() - atEnd;
        change.oldIDs = m_readIDs.mid(change.from, change.oldTo - change.from);
        ids = idsOf(change.from, change.newTo);
        for (const QString &id : std::as_const(change.oldIDs))
            count(id, -1);
        for (const QString &id : std::as_const(ids))
            count(id, 1);
        whole = m_repeatedIDs > 0;
    }
    if (whole) {
        change = {0, m_readRows.size(), rows.size(), m_readIDs};
        m_idCounts.clear();
        m_repeatedIDs = 0;
        ids = idsOf(0, rows.size());
        for (const QString &id : std::as_const(ids))
            count(id, 1);
        if (m_repeatedIDs > 0)
            ids = TranscriptRowBuilder::pageRowIDs(rows);
    }
    m_readIDs.replace(change.from, change.oldTo, ids);
    for (RowRanges *ranges : {&m_missing, &m_pictures, &m_running, &m_partial})
        ranges->splice(change.from, change.oldTo, change.newTo);
    m_readRows = rows;
    return change;
}

RowRanges::Range TranscriptPatchEngine::runningRows(
    const ChunkedList<ChatRow> &rows, const std::optional<QString> &turn)
{
    if (!turn)
        return {0, 0};
    // The running turn is the last, its rows at the end; any other is sought from there.
    qsizetype end = rows.size();
    auto row = rows.cend();
    while (end > 0 && (--row)->turnID != *turn)
        --end;
    qsizetype begin = end;
    if (begin > 0) {
        ++row;
        while (begin > 0 && (--row)->turnID == *turn)
            --begin;
    }
    return {begin, end};
}

void TranscriptPatchEngine::push()
{
    if (!m_ready || m_sending || !m_document)
        return;
    const WebTranscriptDocument document = *m_document;
    const bool sameSession = m_sentSession == document.session;
    if (!sameSession) {
        m_sentRows.clear();
        m_sentOrder = false;
        m_builder.thumbnails().clear();
    }
    // Every row is read again for another chat, and when names hand-off titles read changed.
    const bool whole = !sameSession || m_readAgain || document.profileName != m_readProfileName
        || document.profiles != m_readProfiles;
    m_readAgain = false;
    m_readProfileName = document.profileName;
    m_readProfiles = document.profiles;
    const ChunkedList<ChatRow> &rows = document.rows;
    const ReadChange change = read(document, whole);

    // Besides the changed rows, those of the running turn when another one runs, those with
    // pictures, whose thumbnails may have come, and those whose text the page has in part.
    QList<qsizetype> others;
    const std::optional<QString> running = document.isSending ? document.activeTurnID : std::nullopt;
    const RowRanges::Range runningNow = runningRows(rows, running);
    const auto take = [&](const RowRanges &ranges) {
        for (const auto &[begin, end] : ranges.ranges()) {
            for (qsizetype position = begin; position < end; ++position)
                others.append(position);
        }
    };
    if (running != m_runningTurn) {
        take(m_running);
        for (qsizetype position = runningNow.first; position < runningNow.second; ++position)
            others.append(position);
        m_runningTurn = running;
    }
    m_running = RowRanges();
    for (qsizetype position = runningNow.first; position < runningNow.second; ++position)
        m_running.insert(position);
    take(m_pictures);
    take(m_partial);
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    others.removeIf([&](qsizetype position) { return position >= change.from && position < change.newTo; });

    // Each row looked at: the page has it as it is, has another version of it, or lacks it.
    struct Going
    {
        qsizetype position;
        WebTranscriptRow row;
    };
    QList<Going> differing;
    QSet<QString> rangeIDs;
    // The rows of the changed range the page has, in their new order.
    QStringList keptInRange;
    const auto look = [&](qsizetype position, const ChatRow &row, const QString &id, bool inRange) {
        WebTranscriptRow built = m_rowCache.row(m_builder, row, id, document);
        if (inRange) {
            rangeIDs.insert(id);
            if (WebRowCache::hasPicture(row))
                m_pictures.insert(position);
        }
        const auto sent = m_sentRows.constFind(id);
        if (sent == m_sentRows.cend()) {
            if (inRange)
                m_missing.insert(position);
            return;
        }
        if (inRange)
            keptInRange.append(id);
        if (!(*sent == built))
            differing.append({position, std::move(built)});
    };
    auto other = others.cbegin();
    const auto lookAtOthersBefore = [&](qsizetype end) {
        for (; other != others.cend() && *other < end; ++other)
            look(*other, rows.at(*other), m_readIDs.at(*other), false);
    };
    lookAtOthersBefore(change.from);
    auto row = rows.iteratorAt(change.from);
    auto id = m_readIDs.iteratorAt(change.from);
    for (qsizetype position = change.from; position < change.newTo; ++position, ++row, ++id)
        look(position, *row, *id, true);
    lookAtOthersBefore(rows.size());

    // Rows the page lacks go out the last first, about a budget's worth a patch (at least one):
    // the end of a long chat that opens arrives and shows first, the rows above it follow, and no
    // patch holds the page long.
    QList<Going> entering;
    qsizetype added = 0;
    bool full = false;
    const QList<RowRanges::Range> &missing = m_missing.ranges();
    for (auto range = missing.crbegin(); range != missing.crend() && !full; ++range) {
        auto lacked = rows.iteratorAt(range->second);
        for (qsizetype position = range->second - 1; position >= range->first; --position) {
            WebTranscriptRow built = m_rowCache.row(m_builder, *--lacked, m_readIDs.at(position), document);
            const qsizetype size = std::min(built.approximateJsonSize(), textPiece);
            full = added > 0 && added + size > patchBudget;
            if (full)
                break;
            added += size;
            entering.append({position, std::move(built)});
        }
    }
    std::reverse(entering.begin(), entering.end());
    m_builder.thumbnails().releaseSourcesNotLookedUp();
    m_rowCache.keepOnly(m_readIDs);

    // The rows that leave: those the changed range held that the page has and the range no longer
    // holds. When rows the page keeps change places, the patch gives the whole order.
    QStringList removed;
    QStringList keptBefore;
    for (const QString &oldID : std::as_const(change.oldIDs)) {
        if (!m_sentRows.contains(oldID))
            continue;
        if (rangeIDs.contains(oldID))
            keptBefore.append(oldID);
        else
            removed.append(oldID);
    }
    std::optional<QStringList> order;
    QList<TranscriptPatch::Insertion> inserted;
    if (!m_sentOrder || keptBefore != keptInRange) {
        QSet<QString> entered;
        for (const Going &going : std::as_const(entering))
            entered.insert(going.row.id);
        order.emplace();
        for (const QString &shown : std::as_const(m_readIDs)) {
            if (m_sentRows.contains(shown) || entered.contains(shown))
                order->append(shown);
        }
        removed.clear();
    } else {
        // Each run of rows that come goes before the row after it, which the page has.
        for (qsizetype i = 0; i < entering.size(); ++i) {
            TranscriptPatch::Insertion run;
            run.ids.append(entering[i].row.id);
            while (i + 1 < entering.size() && entering[i + 1].position == entering[i].position + 1)
                run.ids.append(entering[++i].row.id);
            if (entering[i].position + 1 < rows.size())
                run.before = m_readIDs.at(entering[i].position + 1);
            inserted.append(std::move(run));
        }
    }

    // The rows that go, in the document's order.
    QList<TranscriptPatch::Change> changed;
    QList<WebTranscriptRow> going;
    QList<std::pair<qsizetype, bool>> partial;
    changed.reserve(differing.size() + entering.size());
    auto differs = differing.cbegin();
    auto enters = entering.cbegin();
    while (differs != differing.cend() || enters != entering.cend()) {
        const bool takeDiffering
            = enters == entering.cend() || (differs != differing.cend() && differs->position < enters->position);
        const Going &next = takeDiffering ? *differs++ : *enters++;
        const auto sent = m_sentRows.constFind(next.row.id);
        changed.append(TranscriptPatch::Change::of(next.row, sent == m_sentRows.cend() ? nullptr : &*sent, textPiece));
        going.append(changed.last().row);
        partial.append({next.position, changed.last().more});
    }
    if (sameSession && changed.isEmpty() && !order && removed.isEmpty() && inserted.isEmpty()
        && m_sentCount == document.sentCount && m_sentLoading == document.loading) {
        scrollToLatest();
        return;
    }

    ++m_revision;
    TranscriptPatch patch;
    patch.session = document.session;
    patch.revision = m_revision;
    patch.sent = document.sentCount;
    patch.loading = document.loading;
    patch.order = order;
    patch.removed = removed;
    patch.inserted = std::move(inserted);
    patch.changed = std::move(changed);
    QString text;
    try {
        text = QString::fromUtf8(patch.toJson());
    } catch (const JsonError &) {
        m_readAgain = true;
        return;
    }

    // What goes is on the page from now on: a failed update ends the exchange.
    for (const Going &going : std::as_const(entering))
        m_missing.remove(going.position);
    for (const auto &[position, more] : std::as_const(partial)) {
        if (more)
            m_partial.insert(position);
        else
            m_partial.remove(position);
    }
    m_sending = true;
    m_page.update(text, [this, guard = m_guard.token(), going, removed, order, document](bool applied) {
        if (!guard.isCancelled())
            finishPush(applied, going, removed, order, document);
    });
}

void TranscriptPatchEngine::finishPush(bool applied, const QList<WebTranscriptRow> &going, const QStringList &removed,
    const std::optional<QStringList> &order, const WebTranscriptDocument &document)
{
    m_sending = false;
    if (!applied) {
        m_ready = false;
        Q_EMIT updateFailed();
        return;
    }
    // Only the rows that went change, and those that left go; the others the page had are as
    // they were. With the whole order, the rows it no longer shows are sought when there are some.
    for (const WebTranscriptRow &row : going)
        m_sentRows.insert(row.id, row);
    for (const QString &id : removed)
        m_sentRows.remove(id);
    if (order && m_sentRows.size() != order->size()) {
        const QSet<QString> shown(order->cbegin(), order->cend());
        m_sentRows.removeIf([&](const auto &row) { return !shown.contains(row.key()); });
    }
    m_sentOrder = true;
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
    // The page ids as the last push read them, while the document is still the one it read.
    const ChunkedList<ChatRow> &rows = m_document->rows;
    qsizetype index = -1;
    if (m_readRows.size() == rows.size() && ChunkedList<ChatRow>::sharedPrefix(m_readRows, rows) == rows.size()) {
        const auto found = std::find(m_readIDs.cbegin(), m_readIDs.cend(), rowID);
        index = found == m_readIDs.cend() ? -1 : found.index();
    } else {
        index = TranscriptRowBuilder::pageRowIDs(rows).indexOf(rowID);
    }
    const ChatMessage *message = index < 0 ? nullptr : rows.at(index).content.message();
    if (!message)
        return std::nullopt;
    for (const MessageAttachment &attachment : message->attachments) {
        if (attachment.id == attachmentID)
            return attachment;
    }
    return std::nullopt;
}
