#include "transcript/ReplyDocument.h"

#include "transcript/BareLinks.h"

#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <md4c.h>

#include <algorithm>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

constexpr qreal largestImageWidth = 640;
constexpr qreal lineSpacing = 3;
constexpr qreal paragraphSpacing = 9;
constexpr qreal headerSpacingBefore = 8;
constexpr qreal codeIndent = 10;
constexpr qreal quoteIndent = 18;
constexpr qreal listIndent = 22;
constexpr qreal markerWidth = 18;
constexpr qreal listItemSpacing = 4;
constexpr qreal cellPadding = 6;
constexpr qreal cellBorder = 0.5;
// Quotes and lists nested deeper are drawn at this depth: the text keeps the width of the reply
// rather than running off it (a reply may nest thousands deep).
constexpr int deepestLevel = 12;
// What a paragraph weighs in a piece besides its characters: laying it out and drawing it costs
// a view about as much as that many characters.
constexpr qsizetype paragraphWeight = 32;
// What each change of format within a paragraph weighs: a view lays out a line of many links or
// emphases several times slower than one of plain text.
constexpr qsizetype formatChangeWeight = 8;

// The original size of a picture, kept on its format so that it can be fitted again later.
constexpr int imageNaturalWidth = QTextFormat::UserProperty + 1;
constexpr int imageNaturalHeight = QTextFormat::UserProperty + 2;

QTextDocument::MarkdownFeatures markdownFeatures()
{
    return QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML);
}

// Whether the text may hold an ordered list: an item's number begins a line or follows a white
// space or a quote's ">", and is followed by "." or ")" and then a white space or the text's end.
bool mayHoldNumberedList(const QString &text)
{
    const auto isSpace = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    for (qsizetype index = 1; index < text.size(); ++index) {
        const QChar delimiter = text[index];
        if ((delimiter != u'.' && delimiter != u')') || !isAsciiDigit(text[index - 1]))
            continue;
        if (index + 1 < text.size() && !isSpace(text[index + 1]))
            continue;
        qsizetype start = index - 1;
        while (start > 0 && isAsciiDigit(text[start - 1]))
            --start;
        if (start == 0 || isSpace(text[start - 1]) || text[start - 1] == u'>')
            return true;
    }
    return false;
}

// The first number of every list of the text, in the order the lists begin, 1 for bulleted ones.
// Qt's Markdown reader parses with this same md4c but drops the numbers an ordered list starts
// with, so that a list split by a code block would start again at 1.
QList<int> listStarts(const QByteArray &text)
{
    QList<int> starts;
    MD_PARSER parser{};
    parser.flags = unsigned(markdownFeatures().toInt());
    parser.enter_block = [](MD_BLOCKTYPE type, void *detail, void *starts) {
        if (type == MD_BLOCK_UL)
            static_cast<QList<int> *>(starts)->append(1);
        else if (type == MD_BLOCK_OL)
            static_cast<QList<int> *>(starts)->append(int(static_cast<MD_BLOCK_OL_DETAIL *>(detail)->start));
        return 0;
    };
    parser.leave_block = [](MD_BLOCKTYPE, void *, void *) { return 0; };
    parser.enter_span = [](MD_SPANTYPE, void *, void *) { return 0; };
    parser.leave_span = [](MD_SPANTYPE, void *, void *) { return 0; };
    parser.text = [](MD_TEXTTYPE, const MD_CHAR *, MD_SIZE, void *) { return 0; };
    if (md_parse(text.constData(), MD_SIZE(text.size()), &parser, &starts) != 0)
        return {};
    return starts;
}

// The first number of each list of the parsed document: the lists appear in the same order as
// md4c begins them. Lists whose number cannot be matched start at 1.
QHash<const QTextList *, int> listStartsByList(const QTextDocument &parsed, const QString &text)
{
    QHash<const QTextList *, int> byList;
    // Without a number, every list starts at 1; md4c takes as long again as Qt's own reading.
    if (!mayHoldNumberedList(text))
        return byList;
    QList<const QTextList *> lists;
    QSet<const QTextList *> seen;
    for (QTextBlock block = parsed.begin(); block.isValid(); block = block.next()) {
        if (const QTextList *list = block.textList(); list && !seen.contains(list)) {
            seen.insert(list);
            lists.append(list);
        }
    }
    const QList<int> starts = listStarts(text.toUtf8());
    if (starts.size() != lists.size())
        return byList;
    for (qsizetype index = 0; index < lists.size(); ++index)
        byList.insert(lists[index], starts[index]);
    return byList;
}

// The scale of a picture of width w: its own size, at most 640 wide and never wider than the width.
qreal imageScale(qreal w, qreal width)
{
    return std::min(largestImageWidth / w, std::min(std::max(width, qreal(1)) / w, qreal(1)));
}

void setImageSize(QTextImageFormat &format, qreal width)
{
    const qreal w = format.doubleProperty(imageNaturalWidth);
    const qreal h = format.doubleProperty(imageNaturalHeight);
    if (w <= 0 || h <= 0) {
        format.setWidth(0);
        format.setHeight(0);
        return;
    }
    const qreal scale = imageScale(w, width);
    format.setWidth(w * scale);
    format.setHeight(h * scale);
}

// What a parsed block is: its header level, quote level, list, code and table cell.
struct BlockShape
{
    // `itemsSeen` counts the items of each list met so far, blocks being read in order.
    BlockShape(const QTextBlock &block, const QHash<const QTextList *, int> &listStarts,
        QHash<const QTextList *, int> &itemsSeen)
    {
        const QTextBlockFormat format = block.blockFormat();
        header = format.headingLevel();
        quoteLevel = std::min(format.intProperty(QTextFormat::BlockQuoteLevel), deepestLevel);
        code = format.hasProperty(QTextFormat::BlockCodeLanguage);
        if (const QTextList *list = block.textList()) {
            listDepth = std::min(list->format().indent(), deepestLevel);
            const QTextListFormat::Style style = list->format().style();
            numbered = style == QTextListFormat::ListDecimal || style == QTextListFormat::ListLowerAlpha
                || style == QTextListFormat::ListUpperAlpha || style == QTextListFormat::ListLowerRoman
                || style == QTextListFormat::ListUpperRoman;
            ordinal = listStarts.value(list, 1) + itemsSeen[list]++;
            task = format.marker();
        } else {
            // A further paragraph of a list item: indented like the item, without a marker.
            listDepth = std::min(format.indent(), deepestLevel);
        }
        QTextCursor cursor(block);
        if (QTextTable *found = cursor.currentTable()) {
            table = found;
            const QTextTableCell cell = found->cellAt(cursor);
            row = cell.row();
            column = cell.column();
        }
    }

    int header = 0;
    int quoteLevel = 0;
    bool code = false;
    int listDepth = 0;
    bool numbered = false;
    // The item's number; set only on the first paragraph of a list item.
    std::optional<int> ordinal;
    QTextBlockFormat::MarkerType task = QTextBlockFormat::MarkerType::NoMarker;
    QTextTable *table = nullptr;
    int row = 0;
    int column = 0;
};

// Where a long paragraph is cut for a new piece: after the first white space from `from` on,
// else at `to`, never inside a surrogate pair.
qsizetype cutPoint(QStringView text, qsizetype from, qsizetype to)
{
    for (qsizetype index = std::max(from, qsizetype(0)); index < to; ++index) {
        if (text[index].isSpace())
            return index + 1;
    }
    return to > 0 && text[to - 1].isHighSurrogate() ? to - 1 : to;
}

// Writes the styled document block by block from the parsed one, into one document or, given a
// piece length, into a new document each time the one before is long enough.
class ReplyWriter
{
public:
    ReplyWriter(QTextDocument &document, const QHash<QUrl, QImage> &images, qreal width, const ReplyTextStyle &style,
        QHash<const QTextList *, int> listStarts)
        : m_document(&document)
        , m_cursor(&document)
        , m_change(&document)
        , m_images(images)
        , m_width(width)
        , m_style(style)
        , m_listStarts(std::move(listStarts))
    {
        m_change.beginEditBlock();
    }
    ~ReplyWriter() { m_change.endEditBlock(); }
    ReplyWriter(const ReplyWriter &) = delete;
    ReplyWriter &operator=(const ReplyWriter &) = delete;

    // From now on a piece ends at the first paragraph that begins once it holds `length`
    // characters, and a paragraph cut where it would take a piece past twice that; `next` gives
    // the document of the next piece. Tables stay whole.
    void cutIntoPieces(qsizetype length, std::function<QTextDocument &()> next)
    {
        m_pieceLength = length;
        m_nextPiece = std::move(next);
    }

    void write(const QTextBlock &block)
    {
        const BlockShape shape(block, m_listStarts, m_itemsSeen);
        if (block.text().isEmpty() && !shape.code)
            return;
        m_blockFormat = blockFormat(shape, block);
        // Qt Quick paints neither block nor cell backgrounds, but it paints the background of a
        // block's own character format from the end of the text to the end of the line.
        m_blockCharFormat = QTextCharFormat();
        if (shape.code || (shape.table && shape.row == 0))
            m_blockCharFormat.setBackground(m_style.quaternaryLabel);
        if (shape.table) {
            startCell(shape);
        } else {
            if (m_pieceLength > 0 && m_written >= m_pieceLength)
                startPiece();
            startBlock();
        }
        const QTextCharFormat first = block.begin().atEnd() ? QTextCharFormat() : block.begin().fragment().charFormat();
        if (shape.ordinal && !shape.table)
            insert(shape, marker(shape), charFormat(shape, first));
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
            writeFragment(shape, fragment.fragment());
    }

private:
    QTextBlockFormat blockFormat(const BlockShape &shape, const QTextBlock &block) const
    {
        QTextBlockFormat format;
        // Code lines touch, so that their backgrounds make one band.
        format.setLineHeight(shape.code ? 0 : lineSpacing, QTextBlockFormat::LineDistanceHeight);
        format.setBottomMargin(paragraphSpacing);
        qreal headIndent = 0;
        qreal firstLineIndent = 0;
        if (shape.header > 0)
            format.setTopMargin(headerSpacingBefore);
        if (shape.code) {
            headIndent = firstLineIndent = codeIndent;
            format.setBackground(m_style.quaternaryLabel);
            // Qt holds each line of a code block as a block of its own; the spacing follows the last.
            if (block.next().isValid() && block.next().blockFormat().hasProperty(QTextFormat::BlockCodeLanguage))
                format.setBottomMargin(0);
        }
        headIndent += quoteIndent * shape.quoteLevel;
        firstLineIndent += quoteIndent * shape.quoteLevel;
        if (shape.listDepth > 0) {
            headIndent += listIndent * shape.listDepth;
            firstLineIndent = headIndent - markerWidth;
            format.setBottomMargin(listItemSpacing);
            // Qt measures tab stops from where the line starts: the text starts at the head indent.
            format.setTabPositions({QTextOption::Tab(markerWidth, QTextOption::LeftTab)});
        }
        if (shape.table)
            format.setBottomMargin(0);
        format.setLeftMargin(headIndent);
        format.setTextIndent(firstLineIndent - headIndent);
        return format;
    }
    QTextCharFormat charFormat(const BlockShape &shape, const QTextCharFormat &parsed) const
    {
        QFont font = m_style.body;
        QColor colour = m_style.label;
        if (shape.header > 0) {
            font.setPointSizeF(std::max(27 - 2 * shape.header, 15));
            font.setWeight(QFont::DemiBold);
        }
        if (shape.code) {
            font = m_style.monospace;
            font.setPointSizeF(m_style.body.pointSizeF());
        }
        if (shape.quoteLevel > 0)
            colour = m_style.secondaryLabel;
        const bool inlineCode = !shape.code && parsed.fontFixedPitch();
        if (inlineCode) {
            const qreal size = font.pointSizeF();
            font = m_style.monospace;
            font.setPointSizeF(size);
        }
        // Qt sets headers in bold itself: only strong emphasis outside headers counts.
        const bool strong = shape.header == 0 && parsed.fontWeight() >= QFont::DemiBold;
        if (strong || (shape.table && shape.row == 0))
            font.setBold(true);
        if (parsed.fontItalic())
            font.setItalic(true);

        QTextCharFormat format;
        format.setFont(font);
        format.setForeground(colour);
        if (shape.code || inlineCode || (shape.table && shape.row == 0))
            format.setBackground(m_style.quaternaryLabel);
        if (parsed.fontStrikeOut())
            format.setFontStrikeOut(true);
        if (parsed.isAnchor() && !parsed.anchorHref().isEmpty())
            makeLink(format, parsed.anchorHref());
        return format;
    }

    void makeLink(QTextCharFormat &format, const QString &href) const
    {
        format.setAnchor(true);
        format.setAnchorHref(href);
        format.setForeground(m_style.link);
        format.setFontUnderline(true);
    }

    static QString marker(const BlockShape &shape)
    {
        QString text = shape.numbered ? QString::number(*shape.ordinal) + u".\t"_s : u"\u2022\t"_s;
        if (shape.task == QTextBlockFormat::MarkerType::Checked)
            text += u"\u2611 "_s;
        else if (shape.task == QTextBlockFormat::MarkerType::Unchecked)
            text += u"\u2610 "_s;
        return text;
    }

    void startPiece()
    {
        m_change.endEditBlock();
        m_document = &m_nextPiece();
        m_cursor = QTextCursor(m_document);
        m_change = QTextCursor(m_document);
        m_change.beginEditBlock();
        m_blockIsFree = true;
        m_written = 0;
    }

    void startBlock()
    {
        m_cursor.movePosition(QTextCursor::End);
        if (m_blockIsFree) {
            m_cursor.setBlockFormat(m_blockFormat);
            m_cursor.setBlockCharFormat(m_blockCharFormat);
        } else {
            m_cursor.insertBlock(m_blockFormat, m_blockCharFormat);
        }
        m_blockIsFree = false;
        m_formatInBlock.reset();
        m_written += paragraphWeight;
    }

    void startCell(const BlockShape &shape)
    {
        QTextTable *&table = m_tables[shape.table];
        if (!table) {
            if (m_pieceLength > 0 && m_written >= m_pieceLength)
                startPiece();
            m_cursor.movePosition(QTextCursor::End);
            QTextTableFormat tableFormat;
            tableFormat.setBorderCollapse(true);
            tableFormat.setBorder(cellBorder);
            tableFormat.setBorderBrush(m_style.separator);
            tableFormat.setCellPadding(cellPadding);
            tableFormat.setCellSpacing(0);
            tableFormat.setAlignment(Qt::AlignLeft);
            tableFormat.setTopMargin(listItemSpacing);
            tableFormat.setBottomMargin(paragraphSpacing);
            table = m_cursor.insertTable(shape.table->rows(), shape.table->columns(), tableFormat);
            for (int column = 0; column < table->columns(); ++column) {
                QTextTableCellFormat header = table->cellAt(0, column).format().toTableCellFormat();
                header.setBackground(m_style.quaternaryLabel);
                table->cellAt(0, column).setFormat(header);
            }
            // The document keeps a block after the table; the next paragraph goes there.
            m_blockIsFree = true;
        }
        const QTextTableCell cell = table->cellAt(shape.row, shape.column);
        m_cursor = cell.lastCursorPosition();
        if (m_cursor.block().length() > 1) {
            m_cursor.insertBlock(m_blockFormat, m_blockCharFormat);
        } else {
            m_cursor.setBlockFormat(m_blockFormat);
            m_cursor.setBlockCharFormat(m_blockCharFormat);
        }
        m_formatInBlock.reset();
        m_written += paragraphWeight;
    }

    // Inserts text of the current block; outside tables, a piece that would grow past twice its
    // length is ended within the paragraph, which goes on in the next piece.
    void insert(const BlockShape &shape, QString text, const QTextCharFormat &format)
    {
        weighFormat(format);
        while (m_pieceLength > 0 && !shape.table && m_written + text.size() > 2 * m_pieceLength) {
            // None when the piece is full already.
            const qsizetype cut = cutPoint(text, m_pieceLength - m_written, 2 * m_pieceLength - m_written);
            if (cut > 0) {
                m_cursor.insertText(text.first(cut), format);
                text.remove(0, cut);
            }
            startPiece();
            // The paragraph's first line, its marker included, lies in the piece before.
            m_blockFormat.setTextIndent(0);
            m_blockFormat.setTopMargin(0);
            startBlock();
        }
        m_cursor.insertText(text, format);
        m_written += text.size();
    }

    void weighFormat(const QTextCharFormat &format)
    {
        if (m_formatInBlock && *m_formatInBlock != format)
            m_written += formatChangeWeight;
        m_formatInBlock = format;
    }

    void writeFragment(const BlockShape &shape, const QTextFragment &fragment)
    {
        const QTextCharFormat parsed = fragment.charFormat();
        QTextCharFormat format = charFormat(shape, parsed);
        if (!parsed.isImageFormat()) {
            insert(shape, fragment.text(), format);
            return;
        }
        const QTextImageFormat picture = parsed.toImageFormat();
        const QUrl url(picture.name());
        const auto image = m_images.constFind(url);
        if (image == m_images.cend()) {
            const QString alternative = picture.property(QTextFormat::ImageAltText).toString();
            makeLink(format, picture.name());
            insert(shape, alternative.isEmpty() ? picture.name() : alternative, format);
            return;
        }
        // A name of our own: the document never looks the address itself up.
        const QString name = u"reply-image:%1"_s.arg(m_imageCount++);
        m_document->addResource(QTextDocument::ImageResource, QUrl(name), *image);
        QTextImageFormat shown;
        shown.merge(format);
        shown.setName(name);
        shown.setAnchor(true);
        shown.setAnchorHref(picture.name());
        shown.setProperty(imageNaturalWidth, qreal(image->width()));
        shown.setProperty(imageNaturalHeight, qreal(image->height()));
        setImageSize(shown, m_width);
        weighFormat(shown);
        m_cursor.insertImage(shown);
        ++m_written;
    }

    QTextDocument *m_document;
    QTextCursor m_cursor;
    // Each document is written in one change: outside one, each insertion lays its paragraph out
    // again to find where the cursor stands, which makes a paragraph of many fragments quadratic.
    QTextCursor m_change;
    const QHash<QUrl, QImage> &m_images;
    qreal m_width;
    const ReplyTextStyle &m_style;
    // The block at the cursor is empty and has not been given a format yet.
    bool m_blockIsFree = true;
    QHash<const QTextList *, int> m_listStarts;
    QHash<const QTextList *, int> m_itemsSeen;
    QHash<QTextTable *, QTextTable *> m_tables;
    int m_imageCount = 0;
    // The formats of the block being written.
    QTextBlockFormat m_blockFormat;
    QTextCharFormat m_blockCharFormat;
    // The format of the text written last into the current block, none before its first.
    std::optional<QTextCharFormat> m_formatInBlock;
    // What was written into the current piece weighs: its characters, and its paragraphs'
    // weight; no pieces while the length is 0.
    qsizetype m_written = 0;
    qsizetype m_pieceLength = 0;
    std::function<QTextDocument &()> m_nextPiece;
};

// Parses the text and writes it through the writer.
void writeReply(QTextDocument &document, const QString &text, const QHash<QUrl, QImage> &images, qreal width,
    const ReplyTextStyle &style, qsizetype pieceLength, const std::function<QTextDocument &()> &nextPiece)
{
    document.setDocumentMargin(0);
    const QString markdown = boundBareLinks(text, unsigned(markdownFeatures().toInt()));
    QTextDocument parsed;
    parsed.setUndoRedoEnabled(false);
    // Qt reads into the document through a cursor that, outside a change, lays the paragraph out
    // again at each insertion to find where it stands: a paragraph of many spans took quadratic time.
    QTextCursor reading(&parsed);
    reading.beginEditBlock();
    parsed.setMarkdown(markdown, markdownFeatures());
    reading.endEditBlock();
    ReplyWriter writer(document, images, width, style, listStartsByList(parsed, markdown));
    if (pieceLength > 0)
        writer.cutIntoPieces(pieceLength, nextPiece);
    for (QTextBlock block = parsed.begin(); block.isValid(); block = block.next())
        writer.write(block);
}

} // namespace

void makeReplyDocument(QTextDocument &document, const QString &text, const QHash<QUrl, QImage> &images, qreal width,
    const ReplyTextStyle &style)
{
    document.clear();
    writeReply(document, text, images, width, style, 0, {});
}

QList<std::shared_ptr<QTextDocument>> makeReplyPieces(
    const QString &text, const ReplyTextStyle &style, qsizetype pieceLength)
{
    QList<std::shared_ptr<QTextDocument>> pieces;
    const auto next = [&pieces]() -> QTextDocument & {
        auto piece = std::make_shared<QTextDocument>();
        piece->setUndoRedoEnabled(false);
        piece->setDocumentMargin(0);
        pieces.append(piece);
        return *piece;
    };
    writeReply(next(), text, {}, 1, style, pieceLength, next);
    return pieces;
}

qsizetype replyPieceWeight(const QTextDocument &piece)
{
    qsizetype weight = piece.characterCount() + paragraphWeight * piece.blockCount();
    for (QTextBlock block = piece.begin(); block.isValid(); block = block.next()) {
        qsizetype fragments = 0;
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
            ++fragments;
        weight += formatChangeWeight * std::max(fragments - 1, qsizetype(0));
    }
    return weight;
}
