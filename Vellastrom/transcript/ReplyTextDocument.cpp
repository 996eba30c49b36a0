/*
 * Cuts a message's text into documents and exposes the first m_shownPieces of them as list rows. A
 * change of text or style leads to rebuild(), which makes the pieces directly or through
 * readOnWorker(), and both ways end in setPieces(). That swaps the list, trims the rows and
 * announces the change; showMore() then adds rows a frame's worth at a time. Views pull their text
 * with fill(), since data() carries nothing.
 */
#include "transcript/ReplyTextDocument.h"

#include "support/DetachedTask.h"
#include "support/WorkerTask.h"
#include "text/ExternalLink.h"
#include "transcript/ReplyDocument.h"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QThread>

using namespace Qt::StringLiterals;

ReplyTextDocument::ReplyTextDocument(QObject *parent)
    : QAbstractListModel(parent)
{
    connect(this, &ReplyTextDocument::styleChanged, this, &ReplyTextDocument::scheduleRebuild);
}

ReplyTextDocument::~ReplyTextDocument() = default;

void ReplyTextDocument::setContent(const QString &content)
{
    if (m_content == content)
        return;
    m_content = content;
    Q_EMIT contentChanged();
    rebuild();
}

void ReplyTextDocument::componentComplete()
{
    // Properties set while QML is still creating the object only store their values, because
    // rebuild() returns early until this flag is set. The first build then sees them all.
    m_complete = true;
    rebuild();
}

void ReplyTextDocument::scheduleRebuild()
{
    // The colours change one by one with the palette: one rebuild for them all.
    if (m_rebuildScheduled || !m_complete)
        return;
    m_rebuildScheduled = true;
    QMetaObject::invokeMethod(this, &ReplyTextDocument::rebuild, Qt::QueuedConnection);
}

void ReplyTextDocument::rebuild()
{
    // Cleared before anything else, so that a colour changing from here on can queue another
    // rebuild.
    m_rebuildScheduled = false;
    if (!m_complete)
        return;
    // Raised for short texts too: if a long text is being read as generation 4 and a short one
    // replaces it as 5, the worker's late result no longer matches and is dropped.
    const quint64 generation = ++m_generation;
    const ReplyTextStyle style{QGuiApplication::font(), QFontDatabase::systemFont(QFontDatabase::FixedFont),
        m_labelColor, m_secondaryLabelColor, m_linkColor, m_quaternaryLabelColor, m_separatorColor};
    if (m_content.size() <= readAtOnce) {
        setPieces(makeReplyPieces(m_content, style, pieceLength), false);
        return;
    }
    runDetached(readOnWorker(generation, m_content, style));
}

// The parameters are taken by value because the coroutine outlives the call that started it.
QCoro::Task<void> ReplyTextDocument::readOnWorker(quint64 generation, QString content, ReplyTextStyle style)
{
    const QPointer<ReplyTextDocument> self(this);
    QThread *viewThread = thread();
    // Started outside the co_await: g++ 12 destroys a closure made inside one twice.
    auto reading = onWorker([content = std::move(content), style = std::move(style), viewThread] {
        QList<std::shared_ptr<QTextDocument>> made = makeReplyPieces(content, style, pieceLength);
        // A QObject can only be pushed to another thread from the one it lives in, so the worker
        // must hand the pieces over itself.
        for (const std::shared_ptr<QTextDocument> &piece : made)
            piece->moveToThread(viewThread);
        return made;
    });
    QList<std::shared_ptr<QTextDocument>> pieces = co_await std::move(reading);
    // The pointer is tested first, as m_generation may only be read while the object exists.
    if (!self || generation != m_generation)
        co_return;
    setPieces(std::move(pieces), true);
}

// Rows are trimmed before piecesChanged, so no view is told to refill from a piece that has gone.
// With 6 rows shown and 4 new pieces of weight 2100 each, withinFrame keeps 3 rows (6300 fits in
// 8192, 8400 does not), rows 3 to 5 are removed, and the fourth piece waits for showMore().
void ReplyTextDocument::setPieces(QList<std::shared_ptr<QTextDocument>> pieces, bool withinFrame)
{
    const bool wasFilling = filling();
    m_pieces = std::move(pieces);
    // The views shown already are filled again at once: with a frame's worth at most when asked.
    int shown = std::min(m_shownPieces, int(m_pieces.size()));
    if (withinFrame)
        shown = std::min(shown, shownAfterFrame(0));
    if (shown < m_shownPieces)
        setShownPieces(shown);
    Q_EMIT piecesChanged();
    if (m_shownPieces == 0)
        setShownPieces(shownAfterFrame(0));
    // Compares with the state before the swap; setShownPieces() already measures against the new
    // list and cannot notice a change that its size alone caused.
    if (filling() != wasFilling)
        Q_EMIT fillingChanged();
}

void ReplyTextDocument::setShownPieces(int shown)
{
    if (shown == m_shownPieces)
        return;
    const bool wasFilling = filling();
    // Rows come and go at the end: the views of the pieces that stay keep their selections.
    if (shown > m_shownPieces) {
        // The model's last row is inclusive: going from 2 shown to 5 inserts rows 2 to 4. The
        // count must change between the begin and end calls.
        beginInsertRows({}, m_shownPieces, shown - 1);
        m_shownPieces = shown;
        endInsertRows();
    } else {
        beginRemoveRows({}, shown, m_shownPieces - 1);
        m_shownPieces = shown;
        endRemoveRows();
    }
    if (filling() != wasFilling)
        Q_EMIT fillingChanged();
}

int ReplyTextDocument::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shownPieces;
}

QVariant ReplyTextDocument::data(const QModelIndex &, int) const
{
    // A piece is known by its row: its view asks for it with fill().
    return {};
}

// The next piece is taken whatever it weighs, so each call advances while pieces remain, even past
// one heavier than the budget. Further pieces join only while the sum stays within it.
int ReplyTextDocument::shownAfterFrame(int shown) const
{
    const int total = int(m_pieces.size());
    if (shown >= total)
        return total;
    const auto weight = [this](int index) { return replyPieceWeight(*m_pieces[index]); };
    qsizetype laidOut = weight(shown);
    int next = shown + 1;
    while (next < total && laidOut + weight(next) <= frameBudget)
        laidOut += weight(next++);
    return next;
}

void ReplyTextDocument::showMore()
{
    setShownPieces(shownAfterFrame(m_shownPieces));
}

QPoint ReplyTextDocument::fill(int index, QQuickTextDocument *view, int selectionStart, int selectionEnd) const
{
    if (!view || index < 0 || index >= m_pieces.size())
        return {};
    QTextDocument &document = *view->textDocument();
    // Read before the document is cleared, as the old text is needed below to judge the selection.
    const QString before = document.toPlainText();
    document.clear();
    document.setUndoRedoEnabled(false);
    document.setDocumentMargin(0);
    // One change: the view lays the piece out once.
    QTextCursor(&document).insertFragment(QTextDocumentFragment(m_pieces[index].get()));

    // A selection survives when the text up to its end is unchanged.
    const QString after = document.toPlainText();
    // The bounds are tested before first(), which requires them. A selection from 3 to 8 stays if
    // the first 8 characters are the same in both texts, whatever follows, so text growing at its
    // end keeps it.
    const bool kept = selectionStart < selectionEnd && selectionEnd <= before.size() && selectionEnd <= after.size()
        && QStringView(before).first(selectionEnd) == QStringView(after).first(selectionEnd);
    return kept ? QPoint(selectionStart, selectionEnd) : QPoint();
}

void ReplyTextDocument::openLink(const QString &link) const
{
    if (const std::optional<QUrl> url = externalLink(link))
        QDesktopServices::openUrl(*url);
}
