/*
 * Holds one text as a list of pieces and reveals them as rows, a frame's budget at a time. Setting
 * the text splits it and shows the first budget's worth; showMore then adds rows until m_shown
 * reaches the number of pieces. Edits and joins work the other way round: they change the pieces
 * and rebuild m_text from them. Row numbers equal piece indexes, and the editing calls accept
 * shown pieces only.
 */
#include "kanbanscreens/KanbanTextPieces.h"

#include "kanbanscreens/KanbanTextChunks.h"
#include "support/TextChunks.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace {

// The length of the character cluster that ends `text` or starts it, as a caret steps over it.
qsizetype lastCluster(const QString &text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.toEnd();
    // Without an earlier boundary the finder returns -1, so the clamp makes an empty text yield 0.
    // An "e" followed by a combining accent yields 2, and both units go together.
    return text.size() - std::max<qsizetype>(graphemes.toPreviousBoundary(), 0);
}

qsizetype firstCluster(const QString &text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    const qsizetype next = graphemes.toNextBoundary();
    return next < 0 ? text.size() : next;
}

} // namespace

QList<KanbanTextPieces::Piece> KanbanTextPieces::split(const QString &text)
{
    // An empty text also gives one piece, so there is still a row to type into.
    if (text.size() <= wholeLength)
        return {Piece{text}};
    QList<Piece> pieces;
    const QStringList chunks = TextChunks::split(text, preferredLength);
    // The last piece keeps its own trailing line end, as no piece follows it. Chunks "ab\n" and
    // "cd" become "ab" with lineBreakAfter set, then "cd".
    for (qsizetype index = 0; index < chunks.size(); ++index) {
        Piece piece{chunks.at(index)};
        // A line break between two pieces belongs to neither: a piece ending in one would show an
        // empty line more.
        if (index + 1 < chunks.size() && piece.text.endsWith(u'\n')) {
            piece.text.chop(1);
            piece.lineBreakAfter = true;
        }
        pieces.append(piece);
    }
    return pieces;
}

int KanbanTextPieces::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

QVariant KanbanTextPieces::data(const QModelIndex &index, int role) const
{
    // The check goes by rowCount, so a piece not yet shown gives an empty value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != PieceRole)
        return {};
    return m_pieces.at(index.row()).text;
}

QHash<int, QByteArray> KanbanTextPieces::roleNames() const
{
    return {{PieceRole, "piece"}};
}

void KanbanTextPieces::setText(const QString &text)
{
    if (text == m_text)
        return;
    // Read before the pieces change, because filling compares m_shown with their number.
    const bool wasFilling = filling();
    QList<Piece> pieces = split(text);
    if (pieces.size() == 1 && m_pieces.size() == 1) {
        // One piece stays the same row, so that its field keeps the caret.
        m_pieces = pieces;
        m_text = text;
        Q_EMIT dataChanged(index(0), index(0), {PieceRole});
    } else {
        beginResetModel();
        m_pieces = pieces;
        m_text = text;
        // Counts over the new pieces, so m_pieces has to be set first.
        m_shown = shownAfterFrame(0);
        endResetModel();
    }
    Q_EMIT textChanged();
    if (wasFilling != filling())
        Q_EMIT fillingChanged();
}

int KanbanTextPieces::shownAfterFrame(int shown) const
{
    const int total = int(m_pieces.size());
    if (shown >= total)
        return total;
    // The first piece counts whatever its length, so a call always advances. From 0 with lengths
    // 5000, 3000 and 500, the first two make 8000 and fit in 8192, the third would make 8500, and
    // the result is 2.
    qsizetype laidOut = m_pieces.at(shown).text.size();
    int next = shown + 1;
    while (next < total && laidOut + m_pieces.at(next).text.size() <= KanbanTextChunks::frameBudget)
        laidOut += m_pieces.at(next++).text.size();
    return next;
}

void KanbanTextPieces::showMore()
{
    const int next = shownAfterFrame(m_shown);
    if (next == m_shown)
        return;
    // The last row is inclusive: going from 4 shown to 8 inserts rows 4 to 7.
    beginInsertRows({}, m_shown, next - 1);
    m_shown = next;
    endInsertRows();
    if (!filling())
        Q_EMIT fillingChanged();
}

void KanbanTextPieces::edit(int index, const QString &piece)
{
    if (index < 0 || index >= m_shown || m_pieces.at(index).text == piece)
        return;
    m_pieces[index].text = piece;
    updateText();
    Q_EMIT dataChanged(this->index(index), this->index(index), {PieceRole});
}

int KanbanTextPieces::removeBefore(int index)
{
    if (index <= 0 || index >= m_shown)
        return -1;
    const Piece previous = m_pieces.at(index - 1);
    // With "ab" before "cd", a line break between them gives "abcd" and caret 2; without one, "b"
    // goes, giving "acd" and caret 1.
    const QString kept = previous.lineBreakAfter ? previous.text : previous.text.chopped(lastCluster(previous.text));
    join(index - 1, kept + m_pieces.at(index).text);
    return int(kept.size());
}

int KanbanTextPieces::removeAfter(int index)
{
    if (index < 0 || index + 1 >= m_shown)
        return -1;
    // A copy, because join overwrites this entry and the caret is the old length.
    const Piece piece = m_pieces.at(index);
    const QString next = m_pieces.at(index + 1).text;
    join(index, piece.text + (piece.lineBreakAfter ? next : next.mid(firstCluster(next))));
    return int(piece.text.size());
}

void KanbanTextPieces::join(int first, const QString &joined)
{
    // The joined piece takes over the break after the second one, which must be read before that
    // entry is removed.
    const bool lineBreakAfter = m_pieces.at(first + 1).lineBreakAfter;
    beginRemoveRows({}, first + 1, first + 1);
    m_pieces.removeAt(first + 1);
    // Both m_shown and the list shrink by one, so filling keeps its value.
    --m_shown;
    m_pieces[first] = Piece{joined, lineBreakAfter};
    endRemoveRows();
    updateText();
    Q_EMIT dataChanged(index(first), index(first), {PieceRole});
}

void KanbanTextPieces::updateText()
{
    QString text;
    for (const Piece &piece : std::as_const(m_pieces)) {
        text += piece.text;
        if (piece.lineBreakAfter)
            text += u'\n';
    }
    m_text = text;
    Q_EMIT textChanged();
}

void KanbanTextPieces::copyText() const
{
    QGuiApplication::clipboard()->setText(m_text);
}

QString KanbanTextPieces::clipboardText() const
{
    return QGuiApplication::clipboard()->text();
}
