#pragma once

#include <QList>

#include <algorithm>
#include <compare>
#include <initializer_list>
#include <iterator>
#include <utility>

// A list kept in chunks of at most `maxChunk` elements, each an implicitly shared QList. A copy
// shares the chunks, and joining, cutting or replacing part of a list copies only the chunks at
// the ends of that part: a chat's history that grows page by page, and everything made from it,
// costs what each page holds, not what the chat holds. Two lists that hold the same chunk hold
// the same elements there, so comparing them can skip it whole.
template <typename T> class ChunkedList
{
public:
    static constexpr qsizetype maxChunk = 256;

    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = qsizetype;
        using pointer = const T *;
        using reference = const T &;

        const_iterator() = default;

        const T &operator*() const { return m_list->m_chunks[m_chunk][m_offset]; }
        const T *operator->() const { return &**this; }
        const T &operator[](qsizetype n) const { return *(*this + n); }
        // The element's index in the list.
        qsizetype index() const { return m_list->chunkStart(m_chunk) + m_offset; }

        const_iterator &operator++()
        {
            if (++m_offset == m_list->m_chunks[m_chunk].size()) {
                ++m_chunk;
                m_offset = 0;
            }
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        const_iterator &operator--()
        {
            if (m_offset == 0) {
                --m_chunk;
                m_offset = m_list->m_chunks[m_chunk].size();
            }
            --m_offset;
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator before = *this;
            --*this;
            return before;
        }
        const_iterator &operator+=(qsizetype n)
        {
            const qsizetype offset = m_offset + n;
            if (offset >= 0 && m_chunk < m_list->m_chunks.size() && offset < m_list->m_chunks[m_chunk].size())
                m_offset = offset;
            else
                *this = m_list->iteratorAt(index() + n);
            return *this;
        }
        const_iterator &operator-=(qsizetype n) { return *this += -n; }
        friend const_iterator operator+(const_iterator it, qsizetype n) { return it += n; }
        friend const_iterator operator+(qsizetype n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, qsizetype n) { return it -= n; }
        friend qsizetype operator-(const const_iterator &a, const const_iterator &b) { return a.index() - b.index(); }
        friend bool operator==(const const_iterator &a, const const_iterator &b)
        {
            return a.m_chunk == b.m_chunk && a.m_offset == b.m_offset;
        }
        friend auto operator<=>(const const_iterator &a, const const_iterator &b)
        {
            return std::pair(a.m_chunk, a.m_offset) <=> std::pair(b.m_chunk, b.m_offset);
        }

    private:
        friend class ChunkedList;
        const_iterator(const ChunkedList *list, qsizetype chunk, qsizetype offset)
            : m_list(list)
            , m_chunk(chunk)
            , m_offset(offset)
        { }

        const ChunkedList *m_list = nullptr;
        qsizetype m_chunk = 0;
        qsizetype m_offset = 0;
    };
    using iterator = const_iterator;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;
    using value_type = T;
    using size_type = qsizetype;

    ChunkedList() = default;
    // Shares a list of up to maxChunk elements; a longer one is copied into chunks.
    ChunkedList(const QList<T> &list) { insertChunks(0, 0, splitIntoChunks(list)); }
    ChunkedList(std::initializer_list<T> items)
        : ChunkedList(QList<T>(items))
    { }

    qsizetype size() const { return m_ends.isEmpty() ? 0 : m_ends.constLast(); }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return m_chunks.isEmpty(); }

    const T &at(qsizetype i) const
    {
        const qsizetype chunk = chunkOf(i);
        return m_chunks[chunk][i - chunkStart(chunk)];
    }
    const T &operator[](qsizetype i) const { return at(i); }
    T value(qsizetype i, const T &fallback = T()) const { return i >= 0 && i < size() ? at(i) : fallback; }
    const T &first() const { return m_chunks.constFirst().constFirst(); }
    const T &last() const { return m_chunks.constLast().constLast(); }
    const T &constFirst() const { return first(); }
    const T &constLast() const { return last(); }

    const_iterator begin() const { return const_iterator(this, 0, 0); }
    const_iterator end() const { return const_iterator(this, m_chunks.size(), 0); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
    const_reverse_iterator crbegin() const { return rbegin(); }
    const_reverse_iterator crend() const { return rend(); }
    // An iterator at index i (end() at size()).
    const_iterator iteratorAt(qsizetype i) const
    {
        if (i >= size())
            return end();
        const qsizetype chunk = chunkOf(i);
        return const_iterator(this, chunk, i - chunkStart(chunk));
    }

    // Parts, sharing the chunks that lie wholly within them.
    ChunkedList first(qsizetype n) const { return mid(0, n); }
    ChunkedList last(qsizetype n) const { return mid(size() - n, n); }
    ChunkedList sliced(qsizetype pos) const { return mid(pos, size() - pos); }
    ChunkedList sliced(qsizetype pos, qsizetype n) const { return mid(pos, n); }
    ChunkedList mid(qsizetype pos, qsizetype n = -1) const
    {
        pos = std::clamp(pos, qsizetype(0), size());
        const qsizetype end = n < 0 ? size() : std::min(size(), pos + n);
        ChunkedList part = *this;
        part.replace(end, part.size(), {});
        part.replace(0, pos, {});
        return part;
    }

    void append(const T &item)
    {
        if (!m_chunks.isEmpty() && m_chunks.constLast().size() < maxChunk) {
            m_chunks.last().append(item);
            ++m_ends.last();
        } else {
            m_chunks.append(QList<T>{item});
            m_ends.append(size() + 1);
        }
    }
    void append(const ChunkedList &other) { replace(size(), size(), other); }
    void prepend(const ChunkedList &other) { replace(0, 0, other); }
    ChunkedList &operator+=(const ChunkedList &other)
    {
        append(other);
        return *this;
    }
    friend ChunkedList operator+(ChunkedList a, const ChunkedList &b)
    {
        a.append(b);
        return a;
    }

    // Puts `with` in place of the elements [from, to). The chunks wholly outside that range stay
    // shared, and so do the chunks of `with`, unless they are small enough to join a neighbour.
    void replace(qsizetype from, qsizetype to, const ChunkedList &with)
    {
        from = std::clamp(from, qsizetype(0), size());
        to = std::clamp(to, from, size());
        if (from == to && with.isEmpty())
            return;
        // The chunks [first, last) are cut: what they hold before `from` and from `to` on stays.
        // An insertion at a chunk's start cuts none.
        qsizetype first = from == size() ? m_chunks.size() : chunkOf(from);
        qsizetype last = first;
        if (to > from)
            last = chunkOf(to - 1) + 1;
        else if (first < m_chunks.size() && from > chunkStart(first))
            last = first + 1;
        QList<QList<T>> run;
        if (first < last) {
            const QList<T> &opening = m_chunks[first];
            const qsizetype headSize = from - chunkStart(first);
            if (headSize > 0)
                run.append(opening.first(headSize));
        }
        run += with.m_chunks;
        if (first < last) {
            const QList<T> &closing = m_chunks[last - 1];
            const qsizetype tailFrom = to - chunkStart(last - 1);
            if (tailFrom < closing.size())
                run.append(closing.sliced(tailFrom));
        }
        // A neighbour less than half full joins the run's end when they fit in one chunk: no two
        // chunks side by side are both less than half full. A fuller one stays shared.
        run = joinSmallChunks(std::move(run));
        const auto joins = [&](const QList<T> &neighbour, const QList<T> &end) {
            return neighbour.size() < maxChunk / 2 && neighbour.size() + end.size() <= maxChunk;
        };
        if (run.isEmpty() && first > 0 && last < m_chunks.size()
            && (joins(m_chunks[first - 1], m_chunks[last]) || joins(m_chunks[last], m_chunks[first - 1]))) {
            // What was between two neighbours went: they meet.
            --first;
            run.append(m_chunks[first]);
        }
        if (first > 0 && !run.isEmpty() && joins(m_chunks[first - 1], run.constFirst())) {
            --first;
            run.prepend(m_chunks[first]);
        }
        if (last < m_chunks.size() && !run.isEmpty() && joins(m_chunks[last], run.constLast())) {
            run.append(m_chunks[last]);
            ++last;
        }
        insertChunks(first, last, joinSmallChunks(std::move(run)));
    }
    void truncate(qsizetype n) { replace(n, size(), {}); }
    void clear() { *this = ChunkedList(); }

    QList<T> toList() const
    {
        QList<T> list;
        list.reserve(size());
        for (const QList<T> &chunk : m_chunks)
            list.append(chunk);
        return list;
    }

    qsizetype chunkCount() const { return m_chunks.size(); }
    const QList<T> &chunk(qsizetype i) const { return m_chunks[i]; }

    // How many elements at the start, and at the end, the two lists hold in the same chunks.
    static qsizetype sharedPrefix(const ChunkedList &a, const ChunkedList &b)
    {
        qsizetype chunks = 0;
        while (chunks < a.m_chunks.size() && chunks < b.m_chunks.size()
            && sameChunk(a.m_chunks[chunks], b.m_chunks[chunks]))
            ++chunks;
        return chunks == 0 ? 0 : a.m_ends[chunks - 1];
    }
    static qsizetype sharedSuffix(const ChunkedList &a, const ChunkedList &b)
    {
        qsizetype count = 0;
        for (qsizetype i = a.m_chunks.size() - 1, j = b.m_chunks.size() - 1;
             i >= 0 && j >= 0 && sameChunk(a.m_chunks[i], b.m_chunks[j]); --i, --j)
            count += a.m_chunks[i].size();
        return count;
    }
    // How many elements are equal in both from the start, counting from `from` (known to be
    // equal before it), comparing element by element only where the chunks are not shared.
    static qsizetype samePrefix(const ChunkedList &a, const ChunkedList &b, qsizetype from = 0)
    {
        qsizetype same = std::min(from, std::min(a.size(), b.size()));
        const qsizetype most = std::min(a.size(), b.size());
        while (same < most) {
            const qsizetype chunkA = a.chunkOf(same);
            const qsizetype chunkB = b.chunkOf(same);
            if (a.chunkStart(chunkA) == same && b.chunkStart(chunkB) == same
                && sameChunk(a.m_chunks[chunkA], b.m_chunks[chunkB])) {
                same += a.m_chunks[chunkA].size();
                continue;
            }
            const QList<T> &inA = a.m_chunks[chunkA];
            const QList<T> &inB = b.m_chunks[chunkB];
            qsizetype i = same - a.chunkStart(chunkA);
            qsizetype j = same - b.chunkStart(chunkB);
            while (i < inA.size() && j < inB.size() && inA[i] == inB[j]) {
                ++i;
                ++j;
                ++same;
            }
            if (i < inA.size() && j < inB.size())
                break;
        }
        return same;
    }
    // How many elements are equal in both from the end, up to `most`, of which `known` are known
    // to be.
    static qsizetype sameSuffix(const ChunkedList &a, const ChunkedList &b, qsizetype most, qsizetype known = 0)
    {
        most = std::min(most, std::min(a.size(), b.size()));
        qsizetype same = std::min(most, std::max(known, sharedSuffix(a, b)));
        auto inA = a.iteratorAt(a.size() - same);
        auto inB = b.iteratorAt(b.size() - same);
        while (same < most) {
            --inA;
            --inB;
            if (!(*inA == *inB))
                break;
            ++same;
        }
        return same;
    }

    friend bool operator==(const ChunkedList &a, const ChunkedList &b)
    {
        return a.size() == b.size() && samePrefix(a, b) == a.size();
    }

private:
    static bool sameChunk(const QList<T> &a, const QList<T> &b)
    {
        // Two lists at one address share one block, which no one may change while it is shared.
        return a.size() == b.size() && a.constData() == b.constData();
    }

    qsizetype chunkStart(qsizetype chunk) const { return chunk == 0 ? 0 : m_ends[chunk - 1]; }
    qsizetype chunkOf(qsizetype i) const
    {
        return std::upper_bound(m_ends.cbegin(), m_ends.cend(), i) - m_ends.cbegin();
    }

    static QList<QList<T>> splitIntoChunks(const QList<T> &list)
    {
        if (list.isEmpty())
            return {};
        if (list.size() <= maxChunk)
            return {list};
        const qsizetype count = (list.size() + maxChunk - 1) / maxChunk;
        QList<QList<T>> chunks;
        chunks.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            const qsizetype begin = list.size() * i / count;
            chunks.append(list.sliced(begin, list.size() * (i + 1) / count - begin));
        }
        return chunks;
    }

    // Joins neighbouring chunks that fit into one together.
    static QList<QList<T>> joinSmallChunks(QList<QList<T>> run)
    {
        QList<QList<T>> joined;
        joined.reserve(run.size());
        for (QList<T> &chunk : run) {
            if (chunk.isEmpty())
                continue;
            if (!joined.isEmpty() && joined.constLast().size() + chunk.size() <= maxChunk)
                joined.last().append(chunk);
            else
                joined.append(std::move(chunk));
        }
        return joined;
    }

    // Puts the chunks in place of the chunks [first, last).
    void insertChunks(qsizetype first, qsizetype last, QList<QList<T>> chunks)
    {
        m_chunks.remove(first, last - first);
        for (qsizetype i = 0; i < chunks.size(); ++i)
            m_chunks.insert(first + i, std::move(chunks[i]));
        m_ends.resize(first);
        qsizetype end = chunkStart(first);
        for (qsizetype i = first; i < m_chunks.size(); ++i) {
            end += m_chunks[i].size();
            m_ends.append(end);
        }
    }

    QList<QList<T>> m_chunks;
    // The index one past each chunk's last element.
    QList<qsizetype> m_ends;
};
