/*
 * Keeps a text as a list of segments, of which the first m_shown are the model's rows. A new text
 * is split and replaces the list, while edit, removeBefore and removeAfter alter single segments
 * and have updateText put the whole text together again. Both directions end in textChanged, and
 * setText ignores a text equal to the current one, so writing the reported text back changes
 * nothing. Segments that are not yet shown still count towards the text and the copy to the
 * clipboard.
 */
#include "kanbanscreens/KanbanTextSegments.h"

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
    return text.size() - std::max<qsizetype>(graphemes.toPreviousBoundary(), 0);
}

qsizetype firstCluster(const QString &text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    const qsizetype next = graphemes.toNextBoundary();
    // When the finder has no further boundary it returns -1, and the whole text counts as the
    // cluster.
    return next < 0 ? text.size() : next;
}

} // namespace

QList<KanbanTextSegments::Segment> KanbanTextSegments::split(const QString &text)
{
    // The short case returns a single segment even for an empty text, which setText relies on to
    // keep the existing row.
    if (text.size() <= wholeLength)
        return {Segment{text}};
    QList<Segment> segments;
    const QStringList chunks = TextChunks::split(text, preferredLength);
    for (qsizetype index = 0; index < chunks.size(); ++index) {
        Segment segment{chunks.at(index)};
        // A line break between two segments belongs to neither: a segment ending in one would show an
        // empty line more.
        if (index + 1 < chunks.size() && segment.text.endsWith(u'\n')) {
            // Only the "\n" is dropped here; updateText puts it back wherever lineBreakAfter is
            // set.
            segment.text.chop(1);
            segment.lineBreakAfter = true;
        }
        segments.append(segment);
    }
    return segments;
}

int KanbanTextSegments::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

QVariant KanbanTextSegments::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != SegmentRole)
        return {};
    return m_segments.at(index.row()).text;
}

QHash<int, QByteArray> KanbanTextSegments::roleNames() const
{
    return {{SegmentRole, "segment"}};
}

void KanbanTextSegments::setText(const QString &text)
{
    if (text == m_text)
        return;
    const bool wasFilling = filling();
    QList<Segment> segments = split(text);
    if (segments.size() == 1 && m_segments.size() == 1) {
        // One segment stays the same row, so that its field keeps the caret.
        m_segments = segments;
        m_text = text;
        Q_EMIT dataChanged(index(0), index(0), {SegmentRole});
    } else {
        // A change in the number of segments may replace every row, so views are told to start
        // over. Text, segments and m_shown all change before the reset ends, so views then read a
        // consistent state.
        beginResetModel();
        m_segments = segments;
        m_text = text;
        m_shown = shownAfterFrame(0);
        endResetModel();
    }
    Q_EMIT textChanged();
    if (wasFilling != filling())
        Q_EMIT fillingChanged();
}

int KanbanTextSegments::shownAfterFrame(int shown) const
{
    // The lengths go over through a function, so the segment texts need not be gathered into a
    // list of their own.
    return KanbanTextChunks::shownAfterFrame(
        int(m_segments.size()), shown, [this](int index) { return m_segments.at(index).text.size(); });
}

void KanbanTextSegments::showMore()
{
    const int next = shownAfterFrame(m_shown);
    // No rows are announced once everything is shown, as the range below would end before it
    // starts.
    if (next == m_shown)
        return;
    beginInsertRows({}, m_shown, next - 1);
    m_shown = next;
    endInsertRows();
    if (!filling())
        Q_EMIT fillingChanged();
}

void KanbanTextSegments::edit(int index, const QString &segment)
{
    // An unchanged segment returns early, so a field that reports back the text it was just given
    // raises no signals.
    if (index < 0 || index >= m_shown || m_segments.at(index).text == segment)
        return;
    // The segment is not split again, however long it grows; new cuts come with setText.
    m_segments[index].text = segment;
    updateText();
    Q_EMIT dataChanged(this->index(index), this->index(index), {SegmentRole});
}

int KanbanTextSegments::removeBefore(int index)
{
    if (index <= 0 || index >= m_shown)
        return -1;
    const Segment previous = m_segments.at(index - 1);
    const QString kept = previous.lineBreakAfter ? previous.text : previous.text.chopped(lastCluster(previous.text));
    join(index - 1, kept + m_segments.at(index).text);
    return int(kept.size());
}

int KanbanTextSegments::removeAfter(int index)
{
    // The following segment must be shown too, so the last shown row gives -1 even while more
    // segments wait.
    if (index < 0 || index + 1 >= m_shown)
        return -1;
    const Segment segment = m_segments.at(index);
    const QString next = m_segments.at(index + 1).text;
    // For "ab" and "cd" without a line break, "c" goes and the result is "abd"; with one, only the
    // break goes and "abcd" remains. The caret is 2 in both cases.
    join(index, segment.text + (segment.lineBreakAfter ? next : next.mid(firstCluster(next))));
    return int(segment.text.size());
}

void KanbanTextSegments::join(int first, const QString &joined)
{
    const bool lineBreakAfter = m_segments.at(first + 1).lineBreakAfter;
    beginRemoveRows({}, first + 1, first + 1);
    m_segments.removeAt(first + 1);
    // Lowered between the begin and end calls, so that rowCount matches the removal once
    // endRemoveRows runs.
    --m_shown;
    m_segments[first] = Segment{joined, lineBreakAfter};
    endRemoveRows();
    updateText();
    // The removal covers just the second row, so the first needs its own notice that its text has
    // changed.
    Q_EMIT dataChanged(index(first), index(first), {SegmentRole});
}

void KanbanTextSegments::updateText()
{
    QString text;
    for (const Segment &segment : std::as_const(m_segments)) {
        text += segment.text;
        if (segment.lineBreakAfter)
            text += u'\n';
    }
    // Stored before the signal, so that a listener reading the text gets the new one.
    m_text = text;
    Q_EMIT textChanged();
}

void KanbanTextSegments::copyText() const
{
    QGuiApplication::clipboard()->setText(m_text);
}

QString KanbanTextSegments::clipboardText() const
{
    return QGuiApplication::clipboard()->text();
}
