// What an attachment shows: the order picture → PDF → text → fallback of the preview sheet and
// of the thumbnail, with what the bytes turned out to be; file sizes, the tile's status line; and
// the bytes read as their kind (pictures within their size, PDFs with every page, strict UTF-8).
#include "RunTask.h"
#include "TestFiles.h"
#include "attachments/AttachmentContents.h"
#include "attachments/AttachmentPreview.h"
#include "attachments/AttachmentRules.h"
#include "attachments/AttachmentThumbnail.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace AttachmentRules;

Q_DECLARE_METATYPE(AttachmentRules::SheetContent)
Q_DECLARE_METATYPE(AttachmentRules::ThumbnailContent)
Q_DECLARE_METATYPE(AttachmentRules::Readable)

class AttachmentRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
};

void AttachmentRulesTest::sheetTriesPictureThenPdfThenTextThenFallback_data()
{
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<bool>("hasData");
    QTest::addColumn<Readable>("readable");
    QTest::addColumn<bool>("hasError");
    QTest::addColumn<SheetContent>("content");

    const Readable yes = true;
    const Readable no = false;
    const Readable reading = std::nullopt;
    QTest::newRow("picture") << u"image/png"_s << true << yes << false << SheetContent::picture;
    QTest::newRow("picture, an error too") << u"image/png"_s << true << yes << true << SheetContent::picture;
    QTest::newRow("picture being read") << u"image/png"_s << true << reading << false << SheetContent::loading;
    QTest::newRow("undecodable picture") << u"image/png"_s << true << no << false << SheetContent::fallback;
    QTest::newRow("undecodable picture, an error") << u"image/png"_s << true << no << true << SheetContent::unavailable;
    QTest::newRow("capitals are no picture") << u"IMAGE/PNG"_s << true << reading << false << SheetContent::fallback;
    QTest::newRow("pdf") << u"application/pdf"_s << true << yes << false << SheetContent::pdf;
    QTest::newRow("pdf that does not open") << u"application/pdf"_s << true << no << false << SheetContent::fallback;
    QTest::newRow("json") << u"application/json"_s << true << yes << false << SheetContent::text;
    QTest::newRow("xml") << u"application/xml"_s << true << yes << false << SheetContent::text;
    QTest::newRow("text not utf-8") << u"text/plain"_s << true << no << false << SheetContent::fallback;
    QTest::newRow("other type") << u"application/zip"_s << true << reading << false << SheetContent::fallback;
    QTest::newRow("other type, an error")
        << u"application/zip"_s << true << reading << true << SheetContent::unavailable;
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
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<bool>("hasData");
    QTest::addColumn<Readable>("readable");
    QTest::addColumn<ThumbnailContent>("content");
    QTest::addColumn<QString>("symbol");

    QTest::newRow("picture") << u"image/jpeg"_s << true << Readable(true) << ThumbnailContent::picture << u"photo"_s;
    QTest::newRow("picture without bytes")
        << u"image/jpeg"_s << false << Readable() << ThumbnailContent::symbol << u"photo"_s;
    QTest::newRow("pdf") << u"application/pdf"_s << true << Readable(true) << ThumbnailContent::pdfPage
                         << u"doc.richtext"_s;
    QTest::newRow("pdf that does not open")
        << u"application/pdf"_s << true << Readable(false) << ThumbnailContent::symbol << u"doc.richtext"_s;
    QTest::newRow("text") << u"text/markdown"_s << true << Readable(true) << ThumbnailContent::text << u"doc"_s;
    QTest::newRow("text being read") << u"text/markdown"_s << true << Readable() << ThumbnailContent::symbol
                                     << u"doc"_s;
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

    QTest::newRow("zero") << qint64(0) << u"Zero KB"_s;
    QTest::newRow("one byte") << qint64(1) << u"1 byte"_s;
    QTest::newRow("bytes") << qint64(999) << u"999 bytes"_s;
    QTest::newRow("kilobytes") << qint64(1500) << u"2 KB"_s;
    QTest::newRow("almost a megabyte") << qint64(999'600) << u"1 MB"_s;
    QTest::newRow("megabytes") << qint64(1'234'567) << u"1.2 MB"_s;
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
    QCOMPARE(tileStatus(qint64(2048), false), std::optional<QString>(u"2 KB"_s));
    QCOMPARE(tileStatus(qint64(2048), true), std::optional<QString>(u"2 KB"_s));
    QCOMPARE(tileStatus(std::nullopt, true), std::optional<QString>(u"Preview unavailable \u00B7 click to retry"_s));
    QCOMPARE(tileStatus(std::nullopt, false), std::nullopt);
    QCOMPARE(fallbackDescription(0, u"application/zip"_s), u"Zero KB \u00B7 application/zip"_s);
    QVERIFY(hasTallTile(u"image/gif"_s));
    QVERIFY(hasTallTile(u"application/pdf"_s));
    QVERIFY(!hasTallTile(u"text/plain"_s));
}

void AttachmentRulesTest::bytesReadAsTheirKind_data()
{
    QTest::addColumn<int>("purpose");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("text");

    const int sheet = int(AttachmentContents::Purpose::sheet);
    const int thumbnail = int(AttachmentContents::Purpose::thumbnail);
    const QByteArray wide = TestFiles::png({1200, 300}, Qt::darkCyan);
    const QByteArray pdf = TestFiles::pdf(3);
    QTest::newRow("picture in the sheet")
        << sheet << u"image/png"_s << wide << true << QSize(1200, 300) << 0 << QString();
    QTest::newRow("picture as a thumbnail")
        << thumbnail << u"image/png"_s << wide << true << QSize(480, 120) << 0 << QString();
    QTest::newRow("no picture") << sheet << u"image/png"_s << "not a picture"_ba << false << QSize() << 0 << QString();
    // PNG decodes the whole picture whatever size is asked: its header's size is refused.
    const QByteArray huge = TestFiles::hugePng({20000, 20000});
    QTest::newRow("picture of too many pixels in the sheet")
        << sheet << u"image/png"_s << huge << false << QSize() << 0 << QString();
    QTest::newRow("picture of too many pixels as a thumbnail")
        << thumbnail << u"image/png"_s << huge << false << QSize() << 0 << QString();
    // JPEG decodes at an eighth of its side: read.
    QImage photo(6000, 4000, QImage::Format_RGB32);
    photo.fill(Qt::darkYellow);
    QByteArray jpeg;
    QBuffer jpegBuffer(&jpeg);
    jpegBuffer.open(QIODevice::WriteOnly);
    photo.save(&jpegBuffer, "JPEG", 50);
    QTest::newRow("large photo as a thumbnail")
        << thumbnail << u"image/jpeg"_s << jpeg << true << QSize(480, 320) << 0 << QString();
    QTest::newRow("pdf in the sheet") << sheet << u"application/pdf"_s << pdf << true << QSize() << 3 << QString();
    QTest::newRow("pdf's first page as a thumbnail")
        << thumbnail << u"application/pdf"_s << pdf << true << QSize(424, 600) << 0 << QString();
    QTest::newRow("no pdf") << sheet << u"application/pdf"_s << "%PDF-1.4 cut short"_ba << false << QSize() << 0
                            << QString();
    QTest::newRow("json") << sheet << u"application/json"_s << R"({"a": "é"})"_ba << true << QSize() << 0
                          << u"{\"a\": \"é\"}"_s;
    QTest::newRow("text not utf-8") << sheet << u"text/plain"_s << "caf\xe9"_ba << false << QSize() << 0 << QString();
    QTest::newRow("text's start as a thumbnail")
        << thumbnail << u"text/plain"_s << QByteArray(2000, 'x') << true << QSize() << 0 << QString(500, u'x');
    QTest::newRow("other type is not read")
        << sheet << u"application/zip"_s << "PK"_ba << false << QSize() << 0 << QString();
}

void AttachmentRulesTest::bytesReadAsTheirKind()
{
    QFETCH(int, purpose);
    QFETCH(QString, mimeType);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readable);
    QFETCH(QSize, picture);
    QFETCH(int, pages);
    QFETCH(QString, text);

    const AttachmentContents contents
        = AttachmentContents::read(kindOf(mimeType), bytes, AttachmentContents::Purpose(purpose));
    QCOMPARE(contents.readable, readable);
    QCOMPARE(contents.picture.isNull() ? QSize() : contents.picture.size(), picture);
    QCOMPARE(contents.pdf ? int(contents.pdf->pageCount()) : 0, pages);
    if (pages > 0)
        QCOMPARE(contents.pdf->render(2, {100, 141}).size(), QSize(100, 141));
    QCOMPARE(
        purpose == int(AttachmentContents::Purpose::sheet) ? contents.pieces.join(QString()) : contents.excerpt, text);
}

void AttachmentRulesTest::previewSettlesOffTheGuiThread()
{
    AttachmentPreview preview;
    QSignalSpy changed(&preview, &AttachmentPreview::contentChanged);
    QCOMPARE(preview.content(), u"loading"_s);

    MessageAttachment attachment(u"/files/notes.txt"_s, u"text/plain"_s, u"notes\u202Etxt.exe"_s, std::nullopt);
    preview.setAttachment({attachment, "line one\nline two"_ba});
    QCOMPARE(preview.content(), u"loading"_s);
    QVERIFY(spinUntil([&] { return preview.content() == u"text"_s; }));
    QCOMPARE(preview.text()->count(), 1);
    QCOMPARE(preview.attachment().name(), u"notes<U+202E>txt.exe"_s);

    // The presenter's failure shows only where no bytes read.
    preview.setError(u"Gone"_s);
    QCOMPARE(preview.content(), u"text"_s);
    preview.setAttachment({attachment, std::nullopt});
    QCOMPARE(preview.content(), u"unavailable"_s);

    // A picture refused for its size shows the fallback.
    preview.setError(QVariant());
    preview.setAttachment({MessageAttachment(u"/files/huge.png"_s, u"image/png"_s, std::nullopt, std::nullopt),
        TestFiles::hugePng({20000, 20000})});
    QVERIFY(spinUntil([&] { return preview.content() == u"fallback"_s; }));

    AttachmentThumbnail thumbnail;
    thumbnail.setAttachment(
        {MessageAttachment(u"/files/a.pdf"_s, u"application/pdf"_s, std::nullopt, std::nullopt), TestFiles::pdf(2)});
    QCOMPARE(thumbnail.content(), u"symbol"_s);
    QCOMPARE(thumbnail.symbol(), u"doc.richtext"_s);
    QVERIFY(spinUntil([&] { return thumbnail.content() == u"picture"_s; }));
    QVERIFY(!thumbnail.picture().isNull());
}

QTEST_MAIN(AttachmentRulesTest)
#include "tst_attachmentrules.moc"
