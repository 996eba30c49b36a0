// Importing attachments: a file read within the size limit with the MIME type of its extension,
// dropped bytes named after their type, and photos and pictures of other types re-encoded as JPEG
// within 2400 pixels, whatever their size; each failure with its text.
#include "RunTask.h"
#include "TestFiles.h"
#include "lists/AttachmentImport.h"
#include "model/AttachmentError.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The format name picks Qt's image writer, so the TIFF and BMP rows work only where Qt has a
// writer for them; without one the returned bytes stay empty.
QByteArray encoded(QSize size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Asks the reader for the size without decoding the pixels. The format is detected from the bytes
// themselves, and bytes that are no picture give an invalid size.
QSize imageSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    return QImageReader(&buffer).size();
}

// The failure's text, or none when the call succeeded.
template <typename Call> std::optional<QString> failureOf(Call call)
{
    // Only Error and the types derived from it are turned into text. An exception of another type
    // passes through to the caller, so a test does not mistake it for an expected failure.
    try {
        call();
    } catch (const Error &error) {
        return error.message();
    }
    return std::nullopt;
}

// The expected texts come from the error class itself, so the tests check which kind was reported
// and not its wording. They are built during static initialization, before QTEST_MAIN creates the
// application, so message() has to work without one.
const QString sizeText = AttachmentError(AttachmentError::Kind::size).message();
const QString unreadableFileText = AttachmentError(AttachmentError::Kind::unreadableFile).message();
const QString unreadableImageText = AttachmentError(AttachmentError::Kind::unreadableImage).message();

} // namespace

// Qt Test calls a slot ending in _data first, then runs the test of the same name once for each of
// its rows.
class AttachmentImportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filesReadWithinTheLimit_data();
    void filesReadWithinTheLimit();
    void foldersAndOtherURLsAreUnreadable();
    void picturesOfOtherTypesBecomeJpeg_data();
    void picturesOfOtherTypesBecomeJpeg();
    void droppedBytesAreNamedAfterTheirType_data();
    void droppedBytesAreNamedAfterTheirType();
    void importRunsOffTheCallerAndThrowsItsFailure();
    void photosAreReadScaledWithinTheBudget_data();
    void photosAreReadScaledWithinTheBudget();

private:
    // One folder serves all tests and rows. A row that reuses a name, such as big.txt, overwrites
    // the earlier file because WriteOnly truncates it. The names missing.txt and missing.bmp must
    // stay unwritten, since tests rely on their absence.
    QTemporaryDir m_folder;
};

void AttachmentImportTest::filesReadWithinTheLimit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QString>("failure");

    // The limit is inclusive: a file of exactly this many bytes is read, one byte more fails.
    const qsizetype limit = ChatAttachment::maximumBytes;
    QTest::newRow("exactly the limit") << u"big.txt"_s << QByteArray(limit, 'a') << u"text/plain"_s << QString();
    QTest::newRow("a byte over") << u"big.txt"_s << QByteArray(limit + 1, 'a') << QString() << sizeText;
    // An empty file is refused with the same text as one that is too large.
    QTest::newRow("empty") << u"empty.txt"_s << QByteArray() << QString() << sizeText;
    // The bytes are no PNG, so success shows that the type comes from the extension and that
    // pictures of this type are passed on without decoding.
    QTest::newRow("png keeps its type") << u"a.png"_s << "not decoded"_ba << u"image/png"_s << QString();
    QTest::newRow("webp keeps its type") << u"a.webp"_s << "not decoded"_ba << u"image/webp"_s << QString();
    QTest::newRow("json") << u"data.json"_s << "{}"_ba << u"application/json"_s << QString();
    QTest::newRow("unknown extension") << u"notes.zzqx"_s << "x"_ba << u"application/octet-stream"_s << QString();
    // Only "gz" is looked up. Matching the whole "tar.gz" would give the type of a compressed tar
    // archive instead.
    QTest::newRow("the last extension counts") << u"backup.tar.gz"_s << "x"_ba << u"application/gzip"_s << QString();
    QTest::newRow("no extension") << u"README"_s << "x"_ba << u"application/octet-stream"_s << QString();
}

void AttachmentImportTest::filesReadWithinTheLimit()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, mimeType);
    QFETCH(QString, failure);

    QFile file(m_folder.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes what QFile still buffers; otherwise the import could read a shorter file
    // than the row describes.
    file.close();
    const QUrl url = QUrl::fromLocalFile(file.fileName());

    AttachmentImport::FileContents contents;
    const std::optional<QString> failed = failureOf([&] { contents = AttachmentImport::readAttachmentFile(url); });
    // Success gives no text, which value_or turns into an empty string. An empty failure column
    // therefore means that the call must succeed, and a row that fails as expected ends below.
    QCOMPARE(failed.value_or(QString()), failure);
    if (failed)
        return;
    QCOMPARE(contents.name, name);
    QCOMPARE(contents.mimeType, mimeType);
    // Only the length is compared here; the bytes themselves are compared once finishAttachment
    // has passed them on.
    QCOMPARE(contents.data.size(), bytes.size());
    // Types that pass unchanged keep their name and bytes.
    const ChatAttachment attachment
        = AttachmentImport::finishAttachment(contents.name, contents.mimeType, contents.data);
    QCOMPARE(attachment.name, name);
    QCOMPARE(attachment.mimeType, mimeType);
    QCOMPARE(attachment.data, bytes);
}

void AttachmentImportTest::foldersAndOtherURLsAreUnreadable()
{
    // The folder must really exist, or its case would only repeat that of the missing file.
    QVERIFY(QDir(m_folder.path()).mkpath(u"folder"_s));
    for (const QUrl &url : {QUrl::fromLocalFile(m_folder.filePath(u"folder"_s)),
             QUrl::fromLocalFile(m_folder.filePath(u"missing.txt"_s)), QUrl(u"https://example.com/a.txt"_s)}) {
        QCOMPARE(failureOf([&] { AttachmentImport::readAttachmentFile(url); }), unreadableFileText);
    }
}

void AttachmentImportTest::picturesOfOtherTypesBecomeJpeg_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("importedName");
    QTest::addColumn<QSize>("importedSize");
    QTest::addColumn<QString>("failure");

    // The longer side is brought down to 2400 and the other follows: 4800 x 1200 is halved to 2400
    // x 600.
    QTest::newRow("wide tiff made smaller") << u"scan.tiff"_s << u"image/tiff"_s << encoded({4800, 1200}, "TIFF")
                                            << u"scan.jpg"_s << QSize(2400, 600) << QString();
    // A picture already within 2400 pixels is not enlarged, and only the last extension is
    // replaced, so "chart.v2" survives.
    QTest::newRow("small bmp keeps its size") << u"chart.v2.bmp"_s << u"image/bmp"_s << encoded({1000, 500}, "BMP")
                                              << u"chart.v2.jpg"_s << QSize(1000, 500) << QString();
    QTest::newRow("no picture") << u"broken.heic"_s << u"image/heic"_s << "not a picture"_ba << QString() << QSize()
                                << unreadableImageText;
    // Read scaled where the format can, whole where it cannot, within the memory pictures may take.
    QTest::newRow("tiff of 4000 x 3000") << u"scan.tif"_s << u"image/tiff"_s << TestFiles::flatTiff({4000, 3000})
                                         << u"scan.jpg"_s << QSize(2400, 1800) << QString();
    // 8000 x 6000 is 48 million pixels, about 192 MB at four bytes each, while the 4000 x 3000
    // picture above needs about 48 MB. A JPEG of the same 48 megapixels does pass in the photo
    // test, because it can be decoded at a reduced size.
    QTest::newRow("tiff of 48 megapixels is too large")
        << u"scan.tif"_s << u"image/tiff"_s << TestFiles::flatTiff({8000, 6000}) << QString() << QSize()
        << AttachmentImport::tooLargeText();
}

void AttachmentImportTest::picturesOfOtherTypesBecomeJpeg()
{
    QFETCH(QString, name);
    QFETCH(QString, mimeType);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, importedName);
    QFETCH(QSize, importedSize);
    QFETCH(QString, failure);

    std::optional<ChatAttachment> attachment;
    const std::optional<QString> failed
        = failureOf([&] { attachment = AttachmentImport::finishAttachment(name, mimeType, bytes); });
    QCOMPARE(failed.value_or(QString()), failure);
    if (failed)
        return;
    QCOMPARE(attachment->name, importedName);
    QCOMPARE(attachment->mimeType, u"image/jpeg"_s);
    // FF D8 are the bytes every JPEG starts with, so this checks the data and not just its
    // declared type.
    QVERIFY(attachment->data.startsWith("\xff\xd8"));
    QCOMPARE(imageSize(attachment->data), importedSize);
}

void AttachmentImportTest::droppedBytesAreNamedAfterTheirType_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QString>("importedName");

    QTest::newRow("no extension gets the type's") << u"Pasted"_s << u"image/png"_s << u"Pasted.png"_s;
    QTest::newRow("an extension stays") << u"shot.png"_s << u"image/png"_s << u"shot.png"_s;
    // The ".2" is taken for an extension, so no ".png" is appended.
    QTest::newRow("a version number counts as one") << u"release 1.2"_s << u"image/png"_s << u"release 1.2"_s;
}

void AttachmentImportTest::droppedBytesAreNamedAfterTheirType()
{
    QFETCH(QString, name);
    QFETCH(QString, mimeType);
    QFETCH(QString, importedName);

    // The bytes are a real PNG, a type that is not re-encoded, so the MIME type has to come back
    // as it was given.
    const ChatAttachment attachment = runTask(AttachmentImport::importData(encoded({20, 10}, "PNG"), name, mimeType));
    QCOMPARE(attachment.name, importedName);
    QCOMPARE(attachment.mimeType, mimeType);
}

void AttachmentImportTest::importRunsOffTheCallerAndThrowsItsFailure()
{
    QFile file(m_folder.filePath(u"photo.bmp"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(encoded({30, 20}, "BMP"));
    file.close();
    // importFile covers both steps that the tests above call separately: reading the file and
    // re-encoding it, which turns the BMP into photo.jpg.
    const ChatAttachment imported = runTask(AttachmentImport::importFile(QUrl::fromLocalFile(file.fileName())));
    QCOMPARE(imported.name, u"photo.jpg"_s);
    QCOMPARE(imageSize(imported.data), QSize(30, 20));

    // The failure has to come through the task with its own type, so this catches AttachmentError
    // and checks its kind, where failureOf would keep only the text.
    try {
        runTask(AttachmentImport::importFile(QUrl::fromLocalFile(m_folder.filePath(u"missing.bmp"_s))));
        // Reached only if the import returns normally; QFAIL records the failure and leaves the
        // test.
        QFAIL("a missing file was imported");
    } catch (const AttachmentError &error) {
        QCOMPARE(error.kind(), AttachmentError::Kind::unreadableFile);
    }
}

// The composer's "Photo…": a photo of a current phone or camera, far above the 128 MB a picture
// may take whole, is read at a reduced size and encoded within 2400 pixels; one whose decoding
// takes too much memory at any size says so; a file over the limit is not read.
void AttachmentImportTest::photosAreReadScaledWithinTheBudget_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("importedSize");
    QTest::addColumn<QString>("failure");

    QTest::newRow("48 megapixels") << TestFiles::flatJpeg({8000, 6000}, false) << QSize(2400, 1800) << QString();
    // 16320 x 12240 would take about 800 MB whole at four bytes a pixel. The width shrinks to 2400
    // and the height by the same factor, 12240 * 2400 / 16320 = 1800.
    QTest::newRow("200 megapixels") << TestFiles::flatJpeg({16320, 12240}, false) << QSize(2400, 1800) << QString();
    // Here the height is the longer side: 8000 becomes 2400 and 6000 becomes 1800.
    QTest::newRow("a tall one") << TestFiles::flatJpeg({6000, 8000}, false) << QSize(1800, 2400) << QString();
    // Decoding a progressive JPEG keeps the coefficients of the whole picture in memory until its
    // scans are read, so a smaller output size does not make it cheap enough.
    QTest::newRow("progressive, 20000 x 20000")
        << TestFiles::flatJpeg({20000, 20000}, true) << QSize() << AttachmentImport::tooLargeText();
    QTest::newRow("png of 20000 x 20000")
        << TestFiles::hugePng({20000, 20000}) << QSize() << AttachmentImport::tooLargeText();
    // These bytes are no picture either. Getting the size text and not the one for unreadable
    // pictures shows that the limit is checked before any decoding.
    QTest::newRow("over the limit") << QByteArray(ChatAttachment::maximumBytes + 1, 'x') << QSize() << sizeText;
}

void AttachmentImportTest::photosAreReadScaledWithinTheBudget()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, importedSize);
    QFETCH(QString, failure);

    QFile file(m_folder.filePath(u"IMG_0001.JPG"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    std::optional<ChatAttachment> attachment;
    const std::optional<QString> failed
        = failureOf([&] { attachment = runTask(AttachmentImport::importPhoto(QUrl::fromLocalFile(file.fileName()))); });
    QCOMPARE(failed.value_or(QString()), failure);
    if (failed)
        return;
    // The name of the file, IMG_0001.JPG, is dropped: a photo gets this fixed name.
    QCOMPARE(attachment->name, u"Photo.jpg"_s);
    QCOMPARE(attachment->mimeType, u"image/jpeg"_s);
    QCOMPARE(imageSize(attachment->data), importedSize);
}

// Unlike QTEST_GUILESS_MAIN, this creates a GUI application, so the test needs a Qt platform
// plugin to start.
QTEST_MAIN(AttachmentImportTest)
#include "tst_attachmentimport.moc"
