// What an attachment shows: the order picture → PDF → text → fallback of the preview sheet and
// of the thumbnail, with what the bytes turned out to be; file sizes, the tile's status line; and
// the bytes read as their kind (pictures within their size, PDFs with every page, strict UTF-8).
#include "RunTask.h"
#include "TestFiles.h"
#include "attachments/AttachmentContents.h"
#include "attachments/AttachmentPreview.h"
#include "attachments/AttachmentReader.h"
#include "attachments/AttachmentRules.h"
#include "attachments/AttachmentThumbnail.h"

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace Qt::StringLiterals;
using namespace AttachmentRules;

// Tables of rows first pin the free functions of AttachmentRules, which choose a view from the
// MIME type, the presence of bytes, the outcome of reading and an error. A larger table then feeds
// bytes, many of them made by TestFiles, to AttachmentContents::read and checks the picture, pages
// or text that come out. The last two slots use the objects that read in the background, so they
// spin the event loop until a result arrives. The slots share no state, and each can run alone.
// The three types declared here are column types, which QFETCH has to take out of a QVariant.
Q_DECLARE_METATYPE(AttachmentRules::SheetContent)
Q_DECLARE_METATYPE(AttachmentRules::ThumbnailContent)
Q_DECLARE_METATYPE(AttachmentRules::Readable)

class AttachmentRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls the slot ending in _data first and then runs its partner once for each row; the
    // names have to match but for that ending.
    void sheetTriesPictureThenPdfThenTextThenFallback_data();
    void sheetTriesPictureThenPdfThenTextThenFallback();
    void thumbnailFollowsTheSameOrder_data();
    void thumbnailFollowsTheSameOrder();
    void fileSizes_data();
    void fileSizes();
    void tileStatusLine();
    void bytesReadAsTheirKind_data();
    void bytesReadAsTheirKind();
    void previewSettlesOffTheGuiThread();
    void aPdfOpensWithinItsTimeBudget();
};

void AttachmentRulesTest::sheetTriesPictureThenPdfThenTextThenFallback_data()
{
    // Values are streamed into a row by position and fetched by name, so a new column needs a
    // value at the same place in each row and a QFETCH of the same name and type.
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<bool>("hasData");
    QTest::addColumn<Readable>("readable");
    QTest::addColumn<bool>("hasError");
    QTest::addColumn<SheetContent>("content");

    // Readable has three states: true, false, and empty while the bytes have not been read yet.
    const Readable yes = true;
    const Readable no = false;
    const Readable reading = std::nullopt;
    QTest::newRow("picture") << u"image/png"_s << true << yes << false << SheetContent::picture;
    // Bytes that read win over an error: the picture stays on show.
    QTest::newRow("picture, an error too") << u"image/png"_s << true << yes << true << SheetContent::picture;
    QTest::newRow("picture being read") << u"image/png"_s << true << reading << false << SheetContent::loading;
    // The same bytes with and without an error: only the error turns the fallback into
    // "unavailable".
    QTest::newRow("undecodable picture") << u"image/png"_s << true << no << false << SheetContent::fallback;
    QTest::newRow("undecodable picture, an error") << u"image/png"_s << true << no << true << SheetContent::unavailable;
    // The MIME type is compared with its case, so this one belongs to no kind. With nothing to
    // read there is nothing to wait for, and the sheet goes to the fallback although the reading
    // state is empty.
    QTest::newRow("capitals are no picture") << u"IMAGE/PNG"_s << true << reading << false << SheetContent::fallback;
    QTest::newRow("pdf") << u"application/pdf"_s << true << yes << false << SheetContent::pdf;
    QTest::newRow("pdf that does not open") << u"application/pdf"_s << true << no << false << SheetContent::fallback;
    QTest::newRow("json") << u"application/json"_s << true << yes << false << SheetContent::text;
    QTest::newRow("xml") << u"application/xml"_s << true << yes << false << SheetContent::text;
    QTest::newRow("text not utf-8") << u"text/plain"_s << true << no << false << SheetContent::fallback;
    QTest::newRow("other type") << u"application/zip"_s << true << reading << false << SheetContent::fallback;
    QTest::newRow("other type, an error")
        << u"application/zip"_s << true << reading << true << SheetContent::unavailable;
    // Without bytes the error alone decides: with one the sheet gives up, without one it goes on
    // waiting.
    QTest::newRow("no data, an error") << u"image/png"_s << false << reading << true << SheetContent::unavailable;
    QTest::newRow("no data, no error") << u"image/png"_s << false << reading << false << SheetContent::loading;
}

void AttachmentRulesTest::sheetTriesPictureThenPdfThenTextThenFallback()
{
    QFETCH(QString, mimeType);
    QFETCH(bool, hasData);
    QFETCH(Readable, readable);
    QFETCH(bool, hasError);
    QFETCH(SheetContent, content);
    QCOMPARE(sheetContent(mimeType, hasData, readable, hasError), content);
}

void AttachmentRulesTest::thumbnailFollowsTheSameOrder_data()
{
    // The symbol is checked in each row, also where the thumbnail shows something better, because
    // it follows from the MIME type alone.
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<bool>("hasData");
    QTest::addColumn<Readable>("readable");
    QTest::addColumn<ThumbnailContent>("content");
    QTest::addColumn<QString>("symbol");

    QTest::newRow("picture") << u"image/jpeg"_s << true << Readable(true) << ThumbnailContent::picture << u"photo"_s;
    // A thumbnail has no loading state: until its bytes are there and read, the symbol stands in
    // for them.
    QTest::newRow("picture without bytes")
        << u"image/jpeg"_s << false << Readable() << ThumbnailContent::symbol << u"photo"_s;
    QTest::newRow("pdf") << u"application/pdf"_s << true << Readable(true) << ThumbnailContent::pdfPage
                         << u"doc.richtext"_s;
    QTest::newRow("pdf that does not open")
        << u"application/pdf"_s << true << Readable(false) << ThumbnailContent::symbol << u"doc.richtext"_s;
    QTest::newRow("text") << u"text/markdown"_s << true << Readable(true) << ThumbnailContent::text << u"doc"_s;
    QTest::newRow("text being read") << u"text/markdown"_s << true << Readable() << ThumbnailContent::symbol
                                     << u"doc"_s;
    // Capitals lose the "photo" symbol too, and get the one of an unknown type.
    QTest::newRow("capitals") << u"IMAGE/PNG"_s << true << Readable(false) << ThumbnailContent::symbol << u"doc"_s;
    QTest::newRow("other") << u"application/zip"_s << true << Readable(false) << ThumbnailContent::symbol << u"doc"_s;
}

void AttachmentRulesTest::thumbnailFollowsTheSameOrder()
{
    QFETCH(QString, mimeType);
    QFETCH(bool, hasData);
    QFETCH(Readable, readable);
    QFETCH(ThumbnailContent, content);
    QFETCH(QString, symbol);
    QCOMPARE(thumbnailContent(mimeType, hasData, readable), content);
    QCOMPARE(thumbnailSymbol(mimeType), symbol);
}

void AttachmentRulesTest::fileSizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");

    // Units are decimal, 1000 bytes to the KB. Decimals grow with the unit: none for KB, up to one
    // for MB, up to two for GB.
    QTest::newRow("zero") << qint64(0) << u"Zero KB"_s;
    QTest::newRow("one byte") << qint64(1) << u"1 byte"_s;
    QTest::newRow("bytes") << qint64(999) << u"999 bytes"_s;
    QTest::newRow("kilobytes") << qint64(1500) << u"2 KB"_s;
    // 999.6 KB rounds to 1000 KB, which has to move up a unit rather than print as "1000 KB".
    QTest::newRow("almost a megabyte") << qint64(999'600) << u"1 MB"_s;
    QTest::newRow("megabytes") << qint64(1'234'567) << u"1.2 MB"_s;
    // 10 × 1024 × 1024 bytes, which in decimal units is 10.49 MB and so reads 10.5.
    QTest::newRow("the attachment limit") << qint64(10'485'760) << u"10.5 MB"_s;
    QTest::newRow("gigabytes") << qint64(2'250'000'000) << u"2.25 GB"_s;
}

void AttachmentRulesTest::fileSizes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(fileSizeText(bytes), text);
}

void AttachmentRulesTest::tileStatusLine()
{
    // A known size wins whatever the flag says. Without a size the flag decides between the retry
    // text and no status line at all.
    QCOMPARE(tileStatus(qint64(2048), false), std::optional<QString>(u"2 KB"_s));
    QCOMPARE(tileStatus(qint64(2048), true), std::optional<QString>(u"2 KB"_s));
    QCOMPARE(tileStatus(std::nullopt, true), std::optional<QString>(u"Preview unavailable \u00B7 click to retry"_s));
    QCOMPARE(tileStatus(std::nullopt, false), std::nullopt);
    QCOMPARE(fallbackDescription(0, u"application/zip"_s), u"Zero KB \u00B7 application/zip"_s);
    // Pictures and PDFs have something to draw and get the tall tile; text does not.
    QVERIFY(hasTallTile(u"image/gif"_s));
    QVERIFY(hasTallTile(u"application/pdf"_s));
    QVERIFY(!hasTallTile(u"text/plain"_s));
}

void AttachmentRulesTest::bytesReadAsTheirKind_data()
{
    // The purpose travels as an int, as it has no metatype declared here, and is cast back in the
    // test.
    QTest::addColumn<int>("purpose");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("tooLarge");
    // The size expected of the decoded picture; an invalid QSize() stands for no picture. Likewise
    // 0 pages means that no document is kept, which holds for PDF thumbnails too, as they keep
    // just a picture.
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("text");

    const int sheet = int(AttachmentContents::Purpose::sheet);
    const int thumbnail = int(AttachmentContents::Purpose::thumbnail);
    const QByteArray wide = TestFiles::png({1200, 300}, Qt::darkCyan);
    const QByteArray pdf = TestFiles::pdf(3);
    QTest::newRow("picture in the sheet")
        << sheet << u"image/png"_s << wide << true << false << QSize(1200, 300) << 0 << QString();
    // A thumbnail is at most 480 wide: 1200 × 300 shrinks by 0.4 to 480 × 120, while the sheet
    // above keeps the full size.
    QTest::newRow("picture as a thumbnail")
        << thumbnail << u"image/png"_s << wide << true << false << QSize(480, 120) << 0 << QString();
    // Bytes that do not decode are unreadable but not too large; the two flags are told apart
    // because the sheet words its fallback differently.
    QTest::newRow("no picture") << sheet << u"image/png"_s << "not a picture"_ba << false << false << QSize() << 0
                                << QString();

    // Pictures whose decoding holds more than any view deserves, whatever size they are asked at,
    // are refused in every view: PNG decodes whole (interlaced or not), 16 bits a channel take
    // twice the bytes and more to scale, and a progressive JPEG keeps all its coefficients.
    const QList<std::pair<const char *, QByteArray>> refused{
        {"png of 20000 x 20000", TestFiles::hugePng({20000, 20000})},
        {"interlaced png of 20000 x 20000", TestFiles::hugePng({20000, 20000}, {.interlaced = true})},
        {"16-bit png with alpha of 4000 x 3000",
            TestFiles::hugePng({4000, 3000}, {.bitsPerChannel = 16, .alpha = true})},
        {"progressive jpeg of 20000 x 20000", TestFiles::flatJpeg({20000, 20000}, true)},
        {"webp of 16383 x 16383", TestFiles::flatWebp({16383, 16383})},
    };
    // Tells the type from the first bytes, so the list above needs no column for it. What is
    // neither PNG nor RIFF counts as JPEG, which holds for the entries of that list only.
    const auto mimeTypeOf = [](const QByteArray &bytes) {
        return bytes.startsWith("\x89PNG") ? u"image/png"_s
            : bytes.startsWith("RIFF")     ? u"image/webp"_s
                                           : u"image/jpeg"_s;
    };
    for (const auto &[name, bytes] : refused) {
        // Both purposes are tried on each entry, because asking for a small thumbnail must not get
        // round the limit. At four bytes a pixel, 20000 × 20000 would take 1.6 GB.
        for (const int purpose : {sheet, thumbnail}) {
            QTest::addRow("%s %s", name, purpose == sheet ? "in the sheet" : "as a thumbnail")
                << purpose << mimeTypeOf(bytes) << bytes << false << true << QSize() << 0 << QString();
        }
    }
    // Smaller ones of the same kinds are read.
    const QByteArray interlaced = TestFiles::hugePng({600, 400}, {.interlaced = true});
    QTest::newRow("interlaced png in the sheet")
        << sheet << u"image/png"_s << interlaced << true << false << QSize(600, 400) << 0 << QString();
    // Sixteen bits a channel are not refused as such: the 4000 × 3000 picture above has four times
    // the pixels and an alpha channel as well. This one shrinks by 0.24 to 480 × 360.
    const QByteArray deep = TestFiles::hugePng({2000, 1500}, {.bitsPerChannel = 16});
    QTest::newRow("16-bit png as a thumbnail")
        << thumbnail << u"image/png"_s << deep << true << false << QSize(480, 360) << 0 << QString();
    QTest::newRow("webp as a thumbnail") << thumbnail << u"image/webp"_s << TestFiles::flatWebp({960, 600}) << true
                                         << false << QSize(480, 300) << 0 << QString();
    // A JPEG in one scan decodes at down to an eighth of its side: shown however large it is.
    const QByteArray baseline = TestFiles::flatJpeg({20000, 20000}, false);
    // The sheet's limit is 2048 a side. An eighth of 20000 is 2500, so even the smallest decoding
    // is large enough for it.
    QTest::newRow("baseline jpeg of 20000 x 20000 in the sheet")
        << sheet << u"image/jpeg"_s << baseline << true << false << QSize(2048, 2048) << 0 << QString();
    QTest::newRow("baseline jpeg of 20000 x 20000 as a thumbnail")
        << thumbnail << u"image/jpeg"_s << baseline << true << false << QSize(480, 480) << 0 << QString();
    // One in several scans keeps its coefficients: where they leave room for the sheet's size
    // only at a smaller eighth, the sheet shows it as large as that, as the thumbnail does.
    const QByteArray progressive = TestFiles::flatJpeg({7000, 5000}, true);
    // 1750 × 1250 is two eighths of the side. Three eighths would give 2625 × 1875, enough to fill
    // the sheet's 2048, so the size expected here shows that the smaller step was taken.
    QTest::newRow("progressive jpeg of 7000 x 5000 in the sheet")
        << sheet << u"image/jpeg"_s << progressive << true << false << QSize(1750, 1250) << 0 << QString();
    // 5000 × 480 / 7000 is 342.86, which is cut to 342, not rounded.
    QTest::newRow("progressive jpeg of 7000 x 5000 as a thumbnail")
        << thumbnail << u"image/jpeg"_s << progressive << true << false << QSize(480, 342) << 0 << QString();
    // Written by Qt's own JPEG encoder, unlike the hand-made ones, so an ordinary file is covered
    // too.
    QImage camera(6000, 4000, QImage::Format_RGB32);
    camera.fill(Qt::darkYellow);
    QByteArray jpeg;
    QBuffer jpegBuffer(&jpeg);
    jpegBuffer.open(QIODevice::WriteOnly);
    camera.save(&jpegBuffer, "JPEG", 50);
    QTest::newRow("large photo as a thumbnail")
        << thumbnail << u"image/jpeg"_s << jpeg << true << false << QSize(480, 320) << 0 << QString();
    const QByteArray photo = TestFiles::flatJpeg({8000, 6000}, false);
    // 8000 × 6000 fits the sheet's 2048 by a factor of 0.256, which gives 1536 for the height.
    QTest::newRow("48-megapixel photo in the sheet")
        << sheet << u"image/jpeg"_s << photo << true << false << QSize(2048, 1536) << 0 << QString();
    QTest::newRow("48-megapixel photo as a thumbnail")
        << thumbnail << u"image/jpeg"_s << photo << true << false << QSize(480, 360) << 0 << QString();

    // A PDF's thumbnail is its first page drawn to fit a tall tile at twice its size, however
    // large the page says it is and however many pages follow.
    QTest::newRow("pdf in the sheet") << sheet << u"application/pdf"_s << pdf << true << false << QSize() << 3
                                      << QString();
    // The box is 480 × 340. An A4 page is limited by its height: 340 × 210 / 297 is about 240.
    QTest::newRow("pdf's first page as a thumbnail")
        << thumbnail << u"application/pdf"_s << pdf << true << false << QSize(240, 340) << 0 << QString();
    // 14400 units of 75000 points make a side of 1.08 billion points, so a picture sized after the
    // page could not be held. The thumbnail is sized after the box instead, and the square page
    // becomes 340 × 340.
    const QByteArray hugePage = TestFiles::handWrittenPdf(1, {14400, 14400}, 75000);
    QTest::newRow("pdf of a huge page in the sheet")
        << sheet << u"application/pdf"_s << hugePage << true << false << QSize() << 1 << QString();
    QTest::newRow("pdf of a huge page as a thumbnail")
        << thumbnail << u"application/pdf"_s << hugePage << true << false << QSize(340, 340) << 0 << QString();
    // Here the width is the limit: 480 × 200 / 14400 is 6.67, which comes out as 7. The number of
    // pages plays no part in the picture.
    QTest::newRow("pdf of 20,000 pages as a thumbnail")
        << thumbnail << u"application/pdf"_s << TestFiles::handWrittenPdf(20000, {14400, 200}, 75000) << true << false
        << QSize(480, 7) << 0 << QString();
    // The header is right but nothing follows it, so the type and the first bytes alone do not
    // make a PDF readable.
    QTest::newRow("no pdf") << sheet << u"application/pdf"_s << "%PDF-1.4 cut short"_ba << false << false << QSize()
                            << 0 << QString();

    QTest::newRow("json") << sheet << u"application/json"_s << R"({"a": "é"})"_ba << true << false << QSize() << 0
                          << u"{\"a\": \"é\"}"_s;
    // The byte E9 is "é" in Latin-1, but in UTF-8 it opens a sequence of three bytes that never
    // comes. The text is refused whole rather than shown with a replacement character.
    QTest::newRow("text not utf-8") << sheet << u"text/plain"_s << "caf\xe9"_ba << false << false << QSize() << 0
                                    << QString();
    // The thumbnail keeps the first 500 characters of the 2000.
    QTest::newRow("text's start as a thumbnail")
        << thumbnail << u"text/plain"_s << QByteArray(2000, 'x') << true << false << QSize() << 0 << QString(500, u'x');
    QTest::newRow("other type is not read")
        << sheet << u"application/zip"_s << "PK"_ba << false << false << QSize() << 0 << QString();
}

void AttachmentRulesTest::bytesReadAsTheirKind()
{
    QFETCH(int, purpose);
    QFETCH(QString, mimeType);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readable);
    QFETCH(bool, tooLarge);
    QFETCH(QSize, picture);
    QFETCH(int, pages);
    QFETCH(QString, text);

    // The kind comes from the MIME type, not from the bytes, so a wrong type leads to an
    // unreadable result.
    const AttachmentContents contents
        = AttachmentContents::read(kindOf(mimeType), bytes, AttachmentContents::Purpose(purpose));
    QCOMPARE(contents.readable, readable);
    QCOMPARE(contents.tooLarge, tooLarge);
    // A null image reports 0 × 0 while QSize() is -1 × -1, so the two have to be brought together
    // before they are compared.
    QCOMPARE(contents.picture.isNull() ? QSize() : contents.picture.size(), picture);
    QCOMPARE(contents.pdf ? int(contents.pdf->pageCount()) : 0, pages);
    // Reached only when the page count above has matched, so the document is there. Pages count
    // from 0, so 2 is the third page; rendering it shows that pages after the first can be drawn
    // too.
    if (pages > 2)
        QCOMPARE(contents.pdf->render(2, {100, 141}).size(), QSize(100, 141));
    // The sheet holds its text in pieces, which joined must give the whole text back; the
    // thumbnail holds one excerpt. Both are empty for what is not text.
    QCOMPARE(
        purpose == int(AttachmentContents::Purpose::sheet) ? contents.pieces.join(QString()) : contents.excerpt, text);
}

void AttachmentRulesTest::previewSettlesOffTheGuiThread()
{
    AttachmentPreview preview;
    QSignalSpy changed(&preview, &AttachmentPreview::contentChanged);
    QCOMPARE(preview.content(), u"loading"_s);

    // U+202E turns the direction of the text after it, so that this name would appear as
    // "notesexe.txt" and hide its real ending. The preview spells the character out instead.
    MessageAttachment attachment(u"/files/notes.txt"_s, u"text/plain"_s, u"notes\u202Etxt.exe"_s, std::nullopt);
    // The result comes in through the event loop, so the content is still "loading" here even if
    // the reading itself is already done.
    preview.setAttachment({attachment, "line one\nline two"_ba});
    QCOMPARE(preview.content(), u"loading"_s);
    QVERIFY(spinUntil([&] { return preview.content() == u"text"_s; }));
    QCOMPARE(preview.text()->count(), 1);
    QCOMPARE(preview.attachment().name(), u"notes<U+202E>txt.exe"_s);

    // The presenter's failure shows only where no bytes read.
    preview.setError(u"Gone"_s);
    QCOMPARE(preview.content(), u"text"_s);
    // The error is still set from above, and now there are no bytes to outrank it. Nothing has to
    // be read either, so the change shows at once, without spinning.
    preview.setAttachment({attachment, std::nullopt});
    QCOMPARE(preview.content(), u"unavailable"_s);

    // A picture refused for its size shows the fallback, which says so.
    preview.setError(QVariant());
    const QByteArray huge = TestFiles::hugePng({20000, 20000});
    preview.setAttachment({MessageAttachment(u"/files/huge.png"_s, u"image/png"_s, std::nullopt, std::nullopt), huge});
    QVERIFY(spinUntil([&] { return preview.content() == u"fallback"_s; }));
    // The reason stands on a line of its own above the usual size and type.
    QCOMPARE(preview.fallbackDescription(),
        u"This picture is too large to preview.\n"_s + fallbackDescription(huge.size(), u"image/png"_s));
    preview.setAttachment(
        {MessageAttachment(u"/files/notes.png"_s, u"image/png"_s, std::nullopt, std::nullopt), "not a picture"_ba});
    // Waits for the description and not for the content, which was "fallback" for the picture
    // before as well. The match is exact, so it also shows that the line about the size is gone.
    QVERIFY(spinUntil([&] { return preview.fallbackDescription() == u"13 bytes \u00B7 image/png"_s; }));

    AttachmentThumbnail thumbnail;
    thumbnail.setAttachment(
        {MessageAttachment(u"/files/a.pdf"_s, u"application/pdf"_s, std::nullopt, std::nullopt), TestFiles::pdf(2)});
    // Until the first page is drawn the thumbnail shows the symbol of its type. Then it reports
    // "picture" for a PDF too, because what it holds by then is an image.
    QCOMPARE(thumbnail.content(), u"symbol"_s);
    QCOMPARE(thumbnail.symbol(), u"doc.richtext"_s);
    QVERIFY(spinUntil([&] { return thumbnail.content() == u"picture"_s; }));
    QVERIFY(!thumbnail.picture().isNull());
}

// A PDF that takes longer than its budget to open counts as unreadable (the sheet shows the
// fallback) and what the library makes of it later is dropped; within the budget it reads.
void AttachmentRulesTest::aPdfOpensWithinItsTimeBudget()
{
    // Opening it reads the size of each of its pages: far longer than a millisecond.
    const AttachmentValue manyPages{
        MessageAttachment(u"/files/many.pdf"_s, u"application/pdf"_s, std::nullopt, std::nullopt),
        TestFiles::handWrittenPdf(20000, {14400, 14400}, 75000)};
    // One millisecond is far too short for 20,000 pages, so the budget runs out first.
    AttachmentReader hurried(AttachmentContents::Purpose::sheet, nullptr, std::chrono::milliseconds(1));
    QSignalSpy hurriedChanged(&hurried, &AttachmentReader::changed);
    hurried.setAttachment(manyPages);
    // Waits for either answer, true or false, so that a wrong one fails the comparison below
    // instead of running into the time limit.
    QVERIFY(spinUntil([&] { return hurried.readable().has_value(); }));
    QCOMPARE(hurried.readable(), Readable(false));
    QCOMPARE(hurried.contents().pdf, nullptr);
    // Lets the late opening finish and then delivers what it may have posted. Without both steps
    // the checks below could pass merely because the late result had not arrived yet.
    QThreadPool::globalInstance()->waitForDone();
    drainEvents();
    QCOMPARE(hurried.readable(), Readable(false));
    // A late result that got through would show up as a third signal, even if it left the state as
    // it was.
    QCOMPARE(hurriedChanged.size(), 2);

    AttachmentReader patient(AttachmentContents::Purpose::sheet, nullptr, std::chrono::minutes(1));
    patient.setAttachment(manyPages);
    // The wait is given as long as the reader's own budget, so that a slow machine does not end it
    // early.
    QVERIFY(spinUntil([&] { return patient.readable().has_value(); }, std::chrono::minutes(1)));
    QCOMPARE(patient.readable(), Readable(true));
    QCOMPARE(patient.contents().pdf->pageCount(), 20000);
}

// Makes the application object, which drawing text into the test PDFs needs for its fonts. The
// class is declared in a .cpp file, so the moc output has to be included below it.
QTEST_MAIN(AttachmentRulesTest)
#include "tst_attachmentrules.moc"
