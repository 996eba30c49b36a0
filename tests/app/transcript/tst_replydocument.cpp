/*
 * Turns Markdown samples into QTextDocuments and compares the result with exact texts, margins,
 * fonts and colours. Most tests go through Built, which has makeReplyDocument fill a document of
 * its own and then searches that document's blocks and fragments. The tests of long replies call
 * makeReplyPieces, which gives a list of documents, and read their texts with pieceTexts. A
 * function ending in _data fills a table first, and Qt Test then runs the function of the same
 * name once for each row.
 */
#include "transcript/ReplyDocument.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

using namespace Qt::StringLiterals;

class ReplyDocumentTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyTextGivesAnEmptyDocument();
    void headers_data();
    void headers();
    void lists();
    void numberedListsKeepTheirNumbers_data();
    void numberedListsKeepTheirNumbers();
    void codeBlocksAndQuotes();
    void deepNestingKeepsTheReplysWidth();
    void inlineStyles();
    void linksAndPicturesNotLoaded();
    void bareAddressesBecomeLinks_data();
    void bareAddressesBecomeLinks();
    void hostileAddressesKeepTheirText_data();
    void hostileAddressesKeepTheirText();
    void rawHtmlShowsAsText();
    void tableWithABoldHeader();
    void pictureSizes_data();
    void pictureSizes();
    void piecesOfALongText_data();
    void piecesOfALongText();
    void aCutParagraphKeepsItsIndent();
};

namespace {

// The five colours all differ, so a check against one of them cannot pass because another was
// used. The values are given by position, so their order has to follow ReplyTextStyle.
const ReplyTextStyle style{QFont(u"DejaVu Sans"_s, 11), QFont(u"DejaVu Sans Mono"_s, 11), QColor(20, 20, 20),
    QColor(100, 100, 100), QColor(0, 90, 200), QColor(0, 0, 0, 20), QColor(0, 0, 0, 40)};

// Owns the document that its methods search. A QTextBlock refers into its document, so a block
// found through a temporary Built must not be kept beyond that statement.
struct Built
{
    explicit Built(const QString &text, const QHash<QUrl, QImage> &images = {}, qreal width = 600)
    {
        makeReplyDocument(document, text, images, width, style);
    }

    // Blocks inside table cells are walked too, in document order. Empty blocks count as well, so
    // comparing the whole list also shows that no stray empty paragraph was made.
    QStringList blocks() const
    {
        QStringList texts;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            texts.append(block.text());
        return texts;
    }
    // The whole text of the block has to match, marker and tab included: an item is found as
    // "1.\tone", not as "one". Without a match the block is invalid and its format holds only
    // defaults.
    QTextBlock block(const QString &text) const
    {
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            if (block.text() == text)
                return block;
        }
        return {};
    }
    // The format of the first piece of text that is exactly this.
    QTextCharFormat format(const QString &text) const
    {
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            // A fragment is a run of characters sharing one format, so the text asked for must
            // cover the whole run: the run before the code in a header is "Title " with its space.
            // Without a match the format is empty, so checking that a property is absent means
            // something only beside a check that found the text.
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
                if (fragment.fragment().text() == text)
                    return fragment.fragment().charFormat();
            }
        }
        return {};
    }
    // Qt stores a picture as a replacement character whose format carries the name and size, so
    // pictures are found by format and not by text.
    QList<QTextImageFormat> pictures() const
    {
        QList<QTextImageFormat> found;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
                if (fragment.fragment().charFormat().isImageFormat())
                    found.append(fragment.fragment().charFormat().toImageFormat());
            }
        }
        return found;
    }

    QTextDocument document;
};

// The addresses the document's links lead to, in order, each once however many fragments it spans.
QStringList linkTargets(const QTextDocument &document)
{
    QStringList targets;
    QString last;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            const QString target = format.isAnchor() ? format.anchorHref() : QString();
            if (!target.isEmpty() && target != last)
                targets.append(target);
            // Plain text between links resets this to empty, so the same address can count again
            // further on. Neighbouring fragments with one address, as in a link that is partly
            // bold, add it once.
            last = target;
        }
    }
    return targets;
}

QStringList pieceTexts(const QList<std::shared_ptr<QTextDocument>> &pieces)
{
    QStringList texts;
    for (const std::shared_ptr<QTextDocument> &piece : pieces)
        texts.append(piece->toPlainText());
    return texts;
}

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The pixels of a new QImage are uninitialised until it is filled.
    image.fill(Qt::darkGreen);
    return image;
}

} // namespace

void ReplyDocumentTest::emptyTextGivesAnEmptyDocument()
{
    QVERIFY(Built(QString()).document.isEmpty());
}

void ReplyDocumentTest::headers_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<qreal>("pointSize");
    // The size falls by 2 points a level: level 1 gives 27 - 2 = 25 and level 6 gives 27 - 12 =
    // 15, still above the body's 11.
    for (int level = 1; level <= 6; ++level)
        QTest::addRow("level %d", level) << level << qreal(27 - 2 * level);
}

void ReplyDocumentTest::headers()
{
    QFETCH(int, level);
    QFETCH(qreal, pointSize);
    // The first part repeats the sign, so level 3 reads "### Title `code`".
    const Built built(QString(level, u'#') + u" Title `code`\n\nBody"_s);
    QCOMPARE(built.blocks(), (QStringList{u"Title code"_s, u"Body"_s}));
    const QTextCharFormat title = built.format(u"Title "_s);
    QCOMPARE(title.font().pointSizeF(), pointSize);
    QCOMPARE(title.font().weight(), QFont::DemiBold);
    QCOMPARE(built.block(u"Title code"_s).blockFormat().topMargin(), 8.0);
    // Inline code keeps the header's size.
    QCOMPARE(built.format(u"code"_s).font().pointSizeF(), pointSize);
    QCOMPARE(built.format(u"code"_s).font().family(), style.monospace.family());
    QCOMPARE(built.format(u"Body"_s).font().pointSizeF(), style.body.pointSizeF());
    QCOMPARE(built.block(u"Body"_s).blockFormat().bottomMargin(), 9.0);
}

void ReplyDocumentTest::lists()
{
    const Built built(u"1. one\n2. two\n\n   second paragraph\n   - nested\n\n- bullet"_s);
    QCOMPARE(built.blocks(),
        (QStringList{u"1.\tone"_s, u"2.\ttwo"_s, u"second paragraph"_s, u"•\tnested"_s, u"•\tbullet"_s}));
    for (const QString &item : {u"1.\tone"_s, u"2.\ttwo"_s, u"•\tbullet"_s}) {
        const QTextBlockFormat format = built.block(item).blockFormat();
        QCOMPARE(format.leftMargin(), 22.0);
        QCOMPARE(format.leftMargin() + format.textIndent(), 4.0);
        QCOMPARE(format.bottomMargin(), 4.0);
        // Qt measures the tab stop from the line's start, 4: the text starts at the head indent.
        QCOMPARE(format.tabPositions().value(0).position, 18.0);
    }
    // A further paragraph of an item is indented like it but not marked.
    QCOMPARE(built.block(u"second paragraph"_s).blockFormat().leftMargin(), 22.0);
    // Each level adds another 22. The hanging indent stays the same, so this marker starts at 44 -
    // 18 = 26.
    QCOMPARE(built.block(u"•\tnested"_s).blockFormat().leftMargin(), 44.0);
    QCOMPARE(built.block(u"•\tnested"_s).blockFormat().textIndent(), -18.0);
}

void ReplyDocumentTest::numberedListsKeepTheirNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("markers");
    // An unindented code block ends a list in Markdown, so steps 1, 2 and 3 each open a new list.
    // The number has to come from the list's own start, or every step would show as 1.
    QTest::newRow("steps split by code blocks")
        << u"1. Install\n\n```sh\napt install x\n```\n\n2. Build\n\n```sh\nmake\n```\n\n3. Run\n4. Check"_s
        << QStringList{u"1.\tInstall"_s, u"2.\tBuild"_s, u"3.\tRun"_s, u"4.\tCheck"_s};
    QTest::newRow("list starting at 5") << u"5. five\n6. six"_s << QStringList{u"5.\tfive"_s, u"6.\tsix"_s};
    QTest::newRow("start 0") << u"0. zero\n1. one"_s << QStringList{u"0.\tzero"_s, u"1.\tone"_s};
    // The inner lists lie between items 3 and 4 of the outer one. Each depth needs its own count,
    // or the outer list would go on at 9 after the inner 8.
    QTest::newRow("nested lists") << u"3. three\n   - dot\n   7. seven\n   8. eight\n4. four\n\n- after"_s
                                  << QStringList{u"3.\tthree"_s, u"•\tdot"_s, u"7.\tseven"_s, u"8.\teight"_s,
                                         u"4.\tfour"_s, u"•\tafter"_s};
    QTest::newRow("in a quote, after a paragraph")
        << u"Steps:\n\n> 2. two\n> 3. three"_s << QStringList{u"2.\ttwo"_s, u"3.\tthree"_s};
}

void ReplyDocumentTest::numberedListsKeepTheirNumbers()
{
    QFETCH(QString, text);
    QFETCH(QStringList, markers);
    QStringList marked;
    for (const QString &block : Built(text).blocks()) {
        // A tab follows each marker and the sample texts contain none, so it picks out the list
        // items and drops code lines and plain paragraphs.
        if (block.contains(u'\t'))
            marked.append(block);
    }
    QCOMPARE(marked, markers);
}

void ReplyDocumentTest::codeBlocksAndQuotes()
{
    const Built built(u"```\nfirst line\nsecond line\n```\n\n> quoted\n>\n> ```\n> quoted code\n> ```\n\nafter"_s);
    QCOMPARE(
        built.blocks(), (QStringList{u"first line"_s, u"second line"_s, u"quoted"_s, u"quoted code"_s, u"after"_s}));
    const QTextCharFormat code = built.format(u"first line"_s);
    QCOMPARE(code.font().family(), style.monospace.family());
    QCOMPARE(code.font().pointSizeF(), style.body.pointSizeF());
    const QTextBlockFormat first = built.block(u"first line"_s).blockFormat();
    QCOMPARE(first.background().color(), style.quaternaryLabel);
    QCOMPARE(first.leftMargin(), 10.0);
    QCOMPARE(first.textIndent(), 0.0);
    // The lines of one code block stay together; spacing follows the last.
    QCOMPARE(first.bottomMargin(), 0.0);
    QCOMPARE(built.block(u"second line"_s).blockFormat().bottomMargin(), 9.0);

    QCOMPARE(built.format(u"quoted"_s).foreground().color(), style.secondaryLabel);
    QCOMPARE(built.block(u"quoted"_s).blockFormat().leftMargin(), 18.0);
    // Indents add up: 18 for the quote and 10 for the code block inside it.
    QCOMPARE(built.block(u"quoted code"_s).blockFormat().leftMargin(), 28.0);
    QCOMPARE(built.block(u"quoted code"_s).blockFormat().textIndent(), 0.0);
    // The quote's colour must end with the quote.
    QCOMPARE(built.format(u"after"_s).foreground().color(), style.label);
}

// Quotes and lists nested thousands deep are drawn twelve deep at most, so that the text keeps
// the reply's width.
void ReplyDocumentTest::deepNestingKeepsTheReplysWidth()
{
    QString list;
    // Two more spaces a level make each item a child of the one before, so item 11 sits at the
    // twelfth level.
    for (int depth = 0; depth < 3000; ++depth)
        list += QString(depth * 2, u' ') + u"- item %1\n"_s.arg(depth);
    const Built lists(list, {}, 600);
    // Item 11 is the last to move right, at 12 * 22 = 264. Item 2999 stops at the same margin,
    // which leaves 600 - 264 = 336 for its text; without the stop it would start at 3000 * 22 =
    // 66000.
    QCOMPARE(lists.block(u"•\titem 11"_s).blockFormat().leftMargin(), 12 * 22.0);
    QCOMPARE(lists.block(u"•\titem 2999"_s).blockFormat().leftMargin(), 12 * 22.0);
    QVERIFY(lists.document.size().width() <= 600);

    const Built quotes(QString(10000, u'>') + u" deep"_s, {}, 600);
    QCOMPARE(quotes.block(u"deep"_s).blockFormat().leftMargin(), 12 * 18.0);
    QVERIFY(quotes.document.size().width() <= 600);
}

void ReplyDocumentTest::inlineStyles()
{
    // The inner emphasis splits the bold text into the runs "strong ", "both" and " strong", and
    // the middle one has to carry both styles.
    const Built built(u"**strong *both* strong** ~~gone~~ `inline`"_s);
    QVERIFY(built.format(u"strong "_s).font().bold());
    QVERIFY(!built.format(u"strong "_s).font().italic());
    QVERIFY(built.format(u"both"_s).font().bold());
    QVERIFY(built.format(u"both"_s).font().italic());
    QVERIFY(built.format(u"gone"_s).fontStrikeOut());
    QCOMPARE(built.format(u"inline"_s).font().family(), style.monospace.family());
    QCOMPARE(built.format(u"inline"_s).background().color(), style.quaternaryLabel);
}

void ReplyDocumentTest::linksAndPicturesNotLoaded()
{
    // No images are passed in, so the picture falls back to its alternative text, linked to the
    // picture's own address.
    const Built built(u"[docs](https://example.com/docs) ![a chart](https://example.com/chart.png)"_s);
    QCOMPARE(built.blocks(), QStringList{u"docs a chart"_s});
    const QTextCharFormat link = built.format(u"docs"_s);
    QVERIFY(link.isAnchor());
    QCOMPARE(link.anchorHref(), u"https://example.com/docs"_s);
    QCOMPARE(link.foreground().color(), style.link);
    const QTextCharFormat picture = built.format(u"a chart"_s);
    QCOMPARE(picture.anchorHref(), u"https://example.com/chart.png"_s);
    QCOMPARE(picture.foreground().color(), style.link);
    QVERIFY(built.pictures().isEmpty());
}

void ReplyDocumentTest::bareAddressesBecomeLinks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("targets");
    QTest::newRow("in a sentence") << u"See https://example.com/a, www.example.org and ftp://files.example.net/x."_s
                                   << QStringList{u"https://example.com/a"_s, u"http://www.example.org"_s,
                                          u"ftp://files.example.net/x"_s};
    QTest::newRow("in emphasis and parentheses") << u"*https://example.com/c* (https://example.com/d)"_s
                                                 << QStringList{u"https://example.com/c"_s, u"https://example.com/d"_s};
    QString many;
    QStringList targets;
    for (int index = 0; index < 500; ++index) {
        many += u"https://example.com/%1 "_s.arg(index);
        targets.append(u"https://example.com/%1"_s.arg(index));
    }
    QTest::newRow("hundreds in one paragraph") << many.trimmed() << targets;
}

// Addresses written without angle brackets are links, also where a paragraph holds many.
void ReplyDocumentTest::bareAddressesBecomeLinks()
{
    QFETCH(QString, text);
    QFETCH(QStringList, targets);
    QCOMPARE(linkTargets(Built(text).document), targets);
}

void ReplyDocumentTest::hostileAddressesKeepTheirText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // Without any white space the repeats form a single word of 2000 * 22 = 44000 characters.
    const QString joined = u"(https://example.com/x"_s.repeated(2000);
    QTest::newRow("addresses running into each other") << joined << joined;
    const QString www = u"(www.example.com/x"_s.repeated(2000);
    QTest::newRow("www addresses running into each other") << www << www;
    const QString brackets = u"https://example.com/x [a"_s.repeated(3000);
    QTest::newRow("addresses among open brackets") << brackets << brackets;
    // Angle brackets mark the link and are not shown, so only in this row does the expected text
    // differ from the source.
    QTest::newRow("links in angle brackets among them")
        << u"<https://example.com/x>"_s.repeated(3000) << u"https://example.com/x"_s.repeated(3000);
}

// A paragraph of thousands of addresses that md4c would take long to read shows every character
// it would show otherwise, whether or not each address is a link.
void ReplyDocumentTest::hostileAddressesKeepTheirText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(Built(text).document.toPlainText(), shown);
    // A piece may end in the middle of the paragraph, so the pieces are joined with nothing
    // between them. Line breaks are dropped before comparing, which loses nothing because the
    // expected texts have none.
    QString pieces = pieceTexts(makeReplyPieces(text, style, 2048)).join(QString());
    QCOMPARE(pieces.remove(u'\n'), shown);
}

void ReplyDocumentTest::rawHtmlShowsAsText()
{
    const Built built(u"<b>bold?</b> <img src=\"https://tracker.example/p.png\">"_s);
    QCOMPARE(built.blocks(), QStringList{u"<b>bold?</b> <img src=\"https://tracker.example/p.png\">"_s});
    QVERIFY(built.pictures().isEmpty());
}

void ReplyDocumentTest::tableWithABoldHeader()
{
    const Built built(u"Before\n\n| Name | **Value** |\n|---|---:|\n| x | 1 |\n| y | 2 |\n\nAfter"_s);
    QList<QTextTable *> tables;
    for (QTextFrame *frame : built.document.rootFrame()->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(frame))
            tables.append(table);
    }
    // QCOMPARE leaves the test when it fails, so the first table is read only if there is exactly
    // one.
    QCOMPARE(tables.size(), 1);
    QTextTable *table = tables[0];
    // The row of dashes sets the alignment and makes no table row: the header and two body rows
    // give 3.
    QCOMPARE(table->rows(), 3);
    QCOMPARE(table->columns(), 2);
    const QTextTableFormat format = table->format();
    QCOMPARE(format.cellPadding(), 6.0);
    QCOMPARE(format.border(), 0.5);
    QCOMPARE(format.borderBrush().color(), style.separator);
    QVERIFY(format.borderCollapse());

    // Selects from the first to the last position of a cell to read its text. Row 0 is the header,
    // so (2, 1) is the value beside y.
    const auto cellText = [&](int row, int column) {
        QTextCursor cursor = table->cellAt(row, column).firstCursorPosition();
        cursor.setPosition(table->cellAt(row, column).lastPosition(), QTextCursor::KeepAnchor);
        return cursor.selectedText();
    };
    QCOMPARE(cellText(0, 0), u"Name"_s);
    QCOMPARE(cellText(2, 1), u"2"_s);
    for (int column = 0; column < 2; ++column)
        QCOMPARE(table->cellAt(0, column).format().background().color(), style.quaternaryLabel);
    // Name has no emphasis in the source, so its weight can only come from the header row.
    QVERIFY(built.format(u"Name"_s).font().bold());
    QVERIFY(built.format(u"Value"_s).font().bold());
    QVERIFY(!built.format(u"x"_s).font().bold());
    QCOMPARE(built.block(u"x"_s).blockFormat().bottomMargin(), 0.0);
    QCOMPARE(built.blocks().first(), u"Before"_s);
    QCOMPARE(built.blocks().last(), u"After"_s);
}

void ReplyDocumentTest::pictureSizes_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<QSizeF>("shown");

    // The shown width is the smallest of the picture's own, the document's and 640, and the height
    // keeps the proportion: 1200 x 600 in a width of 800 becomes 640 x 320.
    QTest::newRow("narrowed to the width") << QSize(2000, 1000) << 500.0 << QSizeF(500, 250);
    QTest::newRow("at most 640 wide") << QSize(1200, 600) << 800.0 << QSizeF(640, 320);
    QTest::newRow("its own size") << QSize(300, 150) << 800.0 << QSizeF(300, 150);
    QTest::newRow("no width counts as 1") << QSize(300, 150) << 0.0 << QSizeF(1, 0.5);
}

void ReplyDocumentTest::pictureSizes()
{
    QFETCH(QSize, picture);
    QFETCH(qreal, width);
    QFETCH(QSizeF, shown);

    const QUrl url(u"https://example.com/p.png"_s);
    // The local QSize hides the helper function of the same name, hence the leading colons.
    Built built(
        u"See ![p](https://example.com/p.png) here"_s, {{url, ::picture(picture.width(), picture.height())}}, width);
    QCOMPARE(built.pictures().size(), 1);
    const QTextImageFormat format = built.pictures()[0];
    QCOMPARE(QSizeF(format.width(), format.height()), shown);
    QCOMPARE(format.anchorHref(), url.toString());
    // Scaling touches only the format; the stored resource keeps the picture's full size.
    QCOMPARE(
        built.document.resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>().size(), picture);
}

void ReplyDocumentTest::piecesOfALongText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pieces");
    const QString a(15, u'a');
    const QString b(15, u'b');
    const QString c(15, u'c');
    // The pieces are asked for at a weight of 64. The first two paragraphs have only 30 letters
    // and still fill a piece, so a paragraph weighs more than its characters.
    QTest::newRow("paragraphs gather until a piece weighs enough")
        << a + u"\n\n"_s + b + u"\n\n"_s + c << QStringList{a + u'\n' + b, c};
    // Three cuts come after 7 words, or 35 characters, each leaving the space in the earlier
    // piece. The last 19 words are 94 characters and stay together.
    QTest::newRow("a long paragraph is cut after a white space")
        << u"word "_s.repeated(40).trimmed()
        << QStringList{u"word "_s.repeated(7), u"word "_s.repeated(7), u"word "_s.repeated(7),
               u"word "_s.repeated(19).trimmed()};
    // With no white space to cut at, the piece runs to 96 characters, half as much again as the
    // weight asked for, and 150 - 96 = 54 remain.
    QTest::newRow("a word longer than that anywhere")
        << QString(150, u'x') << QStringList{QString(96, u'x'), QString(54, u'x')};
    // Each face takes two UTF-16 units. After the "a", a cut at 96 would fall inside one, so the
    // first piece stops at 1 + 47 * 2 = 95; the next holds 48 * 2 = 96.
    QTest::newRow("never inside a surrogate pair")
        << u"a"_s + u"🙂"_s.repeated(100)
        << QStringList{u"a"_s + u"🙂"_s.repeated(47), u"🙂"_s.repeated(48), u"🙂"_s.repeated(5)};
    // The paragraph and the cells hold 77 characters together, yet no cut falls between the rows.
    // The last line break is the end of the table.
    QTest::newRow("a table stays whole")
        << a + u"\n\n| h | i |\n|---|---|\n| "_s + b + u" | "_s + c + u" |\n| "_s + b + u" | "_s + c + u" |\n\nafter"_s
        << QStringList{a + u"\nh\ni\n"_s + b + u'\n' + c + u'\n' + b + u'\n' + c + u'\n', u"after"_s};
    // The text shown is only 23 characters long, but links and the spaces between them alternate
    // in format, and eleven such runs fill the first piece.
    QTest::newRow("each change of format weighs more")
        << u"[a](https://example.com) "_s.repeated(12).trimmed() << QStringList{u"a a a a a a"_s, u" a a a a a a"_s};
    // The number is part of the text, so a piece that starts in the middle of a list shows 9 and
    // does not count from 1 again.
    QTest::newRow("numbers go on in the next piece") << u"7. "_s + a + u"\n8. "_s + b + u"\n9. "_s + c
                                                     << QStringList{u"7.\t"_s + a + u"\n8.\t"_s + b, u"9.\t"_s + c};
}

// A long reply comes in pieces of about the weight asked for, its text whole.
void ReplyDocumentTest::piecesOfALongText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, pieces);
    QCOMPARE(pieceTexts(makeReplyPieces(text, style, 64)), pieces);
}

// The part of a paragraph in the next piece keeps the paragraph's indent, less the first line's
// hanging marker.
void ReplyDocumentTest::aCutParagraphKeepsItsIndent()
{
    const QList<std::shared_ptr<QTextDocument>> quoted = makeReplyPieces(u"> "_s + QString(150, u'q'), style, 64);
    QCOMPARE(quoted.size(), 2);
    for (const std::shared_ptr<QTextDocument> &piece : quoted) {
        QCOMPARE(piece->begin().blockFormat().leftMargin(), 18.0);
        QCOMPARE(piece->begin().blockFormat().textIndent(), 0.0);
    }
    const QList<std::shared_ptr<QTextDocument>> item = makeReplyPieces(u"- "_s + QString(150, u'i'), style, 64);
    QCOMPARE(item.size(), 2);
    QCOMPARE(item[0]->begin().blockFormat().textIndent(), -18.0);
    QCOMPARE(item[1]->begin().blockFormat().leftMargin(), 22.0);
    // The marker stayed in the first piece. With an indent of -18 this piece would begin at 4,
    // left of its own wrapped lines.
    QCOMPARE(item[1]->begin().blockFormat().textIndent(), 0.0);
    // The bullet and its tab take 2 of the first piece's 96 characters, so it holds 94 letters and
    // 56 are left.
    QCOMPARE(item[1]->begin().text(), QString(150 - 94, u'i'));
}

// Creates the application object that fonts and text layout need, then runs the slots. The moc
// file is included because the class is declared in a source file.
QTEST_MAIN(ReplyDocumentTest)
#include "tst_replydocument.moc"
