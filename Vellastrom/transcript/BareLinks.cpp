#include "transcript/BareLinks.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <md4c.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// What md4c may spend on the bare addresses of one text, counted in the characters and marks it
// passes over: a few tens of milliseconds.
constexpr qint64 bareLinksBudget = qint64(1) << 26;
// What one address may cost: a long address, and the marks of a long paragraph after it.
constexpr qint64 bareLinkCost = 8192;

bool isBareLinkSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Characters md4c may hold as marks while it reads a paragraph.
bool mayBeMarkdownMark(char c)
{
    return c != '\0' && std::strchr("\\*_`&;<>[]!~@|", c) != nullptr;
}

// Whether md4c may begin a bare address at `start`: at a line's start, after a white space or
// after one of "*_~("; any character beyond ASCII may end a white space of Unicode's.
// Never after '<': md4c reads an address in angle brackets as a link of another kind, and there an
// escape would show the brackets.
bool mayStartBareLink(QByteArrayView text, qsizetype start)
{
    if (start == 0)
        return true;
    const char before = text[start - 1];
    return uchar(before) >= 0x80 || isBareLinkSpace(before)
        || (before != '\0' && std::strchr("*_~(", before) != nullptr);
}

bool followsWord(QByteArrayView text, qsizetype at, const char *word)
{
    const auto length = qsizetype(std::strlen(word));
    return at >= length && qstrnicmp(text.data() + at - length, word, size_t(length)) == 0
        && mayStartBareLink(text, at - length);
}

// Whether md4c may take the ':' of "http://", "https://" or "ftp://", or the '.' of "www.", at
// `at` for the start of a bare address.
bool isBareLinkAnchor(QByteArrayView text, qsizetype at)
{
    if (text[at] == '.')
        return at + 1 < text.size() && followsWord(text, at, "www");
    if (text[at] != ':' || at + 2 >= text.size() || text[at + 1] != '/' || text[at + 2] != '/')
        return false;
    return followsWord(text, at, "http") || followsWord(text, at, "https") || followsWord(text, at, "ftp");
}

struct BareLink
{
    qsizetype anchor = 0;
    // The block whose inline text holds it: md4c reads each block's inline text apart.
    qsizetype block = 0;
    // Where md4c's reading of the address itself ends at the latest: the next white space or '<'.
    qsizetype stop = 0;
    // The marks between it and the next address of its block, or the block's end.
    qint64 marksToNext = 0;
};

struct BareLinkReading
{
    QByteArrayView text;
    QList<BareLink> links;
    // Where the inline text of each block read so far ends.
    QList<qsizetype> blockEnds{0};
};

int startBareLinkBlock(MD_BLOCKTYPE, void *, void *data)
{
    static_cast<BareLinkReading *>(data)->blockEnds.append(0);
    return 0;
}

int skipBareLinkSpan(MD_SPANTYPE, void *, void *)
{
    return 0;
}

int readBareLinkText(MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size, void *data)
{
    auto &reading = *static_cast<BareLinkReading *>(data);
    const auto begin = reinterpret_cast<std::uintptr_t>(reading.text.data());
    const auto at = reinterpret_cast<std::uintptr_t>(text);
    // Some texts md4c makes itself (a replacement character, a line break).
    if (at < begin || at + size > begin + std::uintptr_t(reading.text.size()))
        return 0;
    const auto offset = qsizetype(at - begin);
    qsizetype &blockEnd = reading.blockEnds.last();
    blockEnd = std::max(blockEnd, offset + qsizetype(size));
    // Code and entities hold no bare address.
    if (type != MD_TEXT_NORMAL)
        return 0;
    for (qsizetype index = offset; index < offset + qsizetype(size); ++index) {
        if (isBareLinkAnchor(reading.text, index))
            reading.links.append({index, reading.blockEnds.size() - 1});
    }
    return 0;
}

// Measures what md4c's reading of each address passes over at most.
void measureBareLinks(BareLinkReading &reading)
{
    QList<BareLink> &links = reading.links;
    qsizetype stop = 0;
    for (qsizetype index = 0; index < links.size(); ++index) {
        BareLink &link = links[index];
        stop = std::max(stop, link.anchor);
        while (stop < reading.text.size() && !isBareLinkSpace(reading.text[stop]) && reading.text[stop] != '<')
            ++stop;
        link.stop = stop;
        const bool nextInBlock = index + 1 < links.size() && links[index + 1].block == link.block;
        const qsizetype end = nextInBlock ? links[index + 1].anchor : reading.blockEnds[link.block];
        link.marksToNext
            = std::count_if(reading.text.begin() + link.anchor, reading.text.begin() + end, mayBeMarkdownMark);
    }
}

// The anchors to escape, in order. md4c reads a block's addresses in order, each up to its stop
// and over the marks after it until one it has settled: an escape, or the block's end. From the
// last address on, each is kept while it and all kept so far fit what may be spent; one that does
// not fit is escaped, which ends the reading of those before it.
QList<qsizetype> costlyBareLinks(const BareLinkReading &reading)
{
    QList<qsizetype> escaped;
    qint64 spent = 0;
    qsizetype block = -1;
    qsizetype settled = 0;
    qint64 marks = 0;
    for (qsizetype index = reading.links.size() - 1; index >= 0; --index) {
        const BareLink &link = reading.links[index];
        if (link.block != block) {
            block = link.block;
            settled = reading.blockEnds[block];
            marks = 0;
        }
        marks += link.marksToNext;
        const qint64 cost = std::min(link.stop, settled) - link.anchor + marks;
        if (cost <= bareLinkCost && spent + cost <= bareLinksBudget) {
            spent += cost;
            // The address's own mark and the one md4c keeps beside it.
            marks += 2;
        } else {
            escaped.append(link.anchor);
            settled = link.anchor;
            marks = 0;
        }
    }
    std::reverse(escaped.begin(), escaped.end());
    return escaped;
}

} // namespace

QString boundBareLinks(const QString &markdown, unsigned parserFlags)
{
    const QByteArray text = markdown.toUtf8();
    bool anyAnchor = false;
    for (qsizetype index = 0; index < text.size() && !anyAnchor; ++index)
        anyAnchor = isBareLinkAnchor(text, index);
    if (!anyAnchor)
        return markdown;

    // Read without bare addresses, md4c takes linear time; the blocks and the other spans are the same.
    BareLinkReading reading{text, {}};
    MD_PARSER parser{};
    parser.flags = parserFlags & ~unsigned(MD_FLAG_PERMISSIVEAUTOLINKS);
    parser.enter_block = startBareLinkBlock;
    parser.leave_block = startBareLinkBlock;
    parser.enter_span = skipBareLinkSpan;
    parser.leave_span = skipBareLinkSpan;
    parser.text = readBareLinkText;
    if (md_parse(text.constData(), MD_SIZE(text.size()), &parser, &reading) != 0)
        return markdown;
    measureBareLinks(reading);
    const QList<qsizetype> escaped = costlyBareLinks(reading);
    if (escaped.isEmpty())
        return markdown;

    QByteArray bounded;
    bounded.reserve(text.size() + escaped.size());
    qsizetype from = 0;
    for (const qsizetype anchor : escaped) {
        bounded.append(text.constData() + from, anchor - from);
        bounded.append('\\');
        from = anchor;
    }
    bounded.append(text.constData() + from, text.size() - from);
    return QString::fromUtf8(bounded);
}
