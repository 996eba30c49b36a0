/*
 * Checks the rules for files attached to a chat: how large one file and one message may be, how a
 * name and an image type are read, and what an upload reply must hold to be usable. Qt Test runs
 * each test slot once for every row its _data partner adds. Refusals arrive as AttachmentError
 * exceptions, so the tests with refused rows catch that type and compare its kind. The last pair
 * pins down the texts, equality and hash of those errors.
 */
#include "model/AttachmentError.h"
#include "model/ChatAttachment.h"

#include <QTest>

// Qt Test finds tests through the meta-object, so a new one must be declared among the private
// slots. A slot ending in _data is not run as a test; it supplies the rows for the slot whose name
// comes before the suffix.
class ChatAttachmentTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sizeLimits_data();
    void sizeLimits();
    void messageLimits_data();
    void messageLimits();
    void nameKeepsLastComponent_data();
    void nameKeepsLastComponent();
    void imageTypes_data();
    void imageTypes();
    void uploadedPath_data();
    void uploadedPath();
    void refusedUploads_data();
    void refusedUploads();
    void errorTexts_data();
    void errorTexts();
};

void ChatAttachmentTest::sizeLimits_data()
{
    // QFETCH looks a value up by column name, and the streamed value must have exactly the
    // column's type. A bare 0 would be an int, hence the qsizetype casts in the rows.
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("empty") << qsizetype(0) << false;
    QTest::newRow("one byte") << qsizetype(1) << true;
    // The limit is inclusive: 10 × 1024 × 1024 = 10,485,760 bytes pass and 10,485,761 are refused.
    QTest::newRow("exactly 10 MiB") << qsizetype(10'485'760) << true;
    QTest::newRow("one byte over") << qsizetype(10'485'761) << false;
}

void ChatAttachmentTest::sizeLimits()
{
    QFETCH(qsizetype, size);
    QFETCH(bool, accepted);
    const QUuid id = QUuid::createUuid();
    // The constructor itself enforces the limit. Getting past it fails a row that should be
    // refused, and landing in the catch block fails a row that should be accepted, so both
    // directions are covered.
    try {
        const ChatAttachment attachment(
            id, QStringLiteral("a.bin"), QStringLiteral("application/zip"), QByteArray(size, 'x'));
        QVERIFY(accepted);
        QCOMPARE(attachment.id, id);
        QCOMPARE(attachment.data.size(), size);
        QCOMPARE(attachment.mimeType, QStringLiteral("application/zip"));
    } catch (const AttachmentError &error) {
        QVERIFY(!accepted);
        QCOMPARE(error.kind(), AttachmentError::Kind::size);
    }
}

void ChatAttachmentTest::messageLimits_data()
{
    QTest::addColumn<QList<qsizetype>>("sizes");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("none") << QList<qsizetype>{} << true;
    // The parentheses matter: they build ten elements of value 1, while braces would build the two
    // elements 10 and 1.
    QTest::newRow("ten") << QList<qsizetype>(10, 1) << true;
    QTest::newRow("eleven") << QList<qsizetype>(11, 1) << false;
    QTest::newRow("exactly 20 MiB") << QList<qsizetype>{10'485'760, 10'485'760} << true;
    // Each file is within its own limit, so only the sum of 2 × 10,485,760 + 1 = 20,971,521 bytes
    // can cause the refusal.
    QTest::newRow("one byte over 20 MiB") << QList<qsizetype>{10'485'760, 10'485'760, 1} << false;
}

void ChatAttachmentTest::messageLimits()
{
    QFETCH(QList<qsizetype>, sizes);
    QFETCH(bool, accepted);
    QList<ChatAttachment> attachments;
    // The list is built outside the try block, so that an exception from a constructor is not
    // mistaken for the verdict of checkLimits. Row sizes must therefore stay between 1 and
    // 10,485,760.
    for (const qsizetype size : sizes)
        attachments.append(ChatAttachment(
            QUuid::createUuid(), QStringLiteral("f"), QStringLiteral("text/plain"), QByteArray(size, 'x')));
    try {
        ChatAttachment::checkLimits(attachments);
        QVERIFY(accepted);
    } catch (const AttachmentError &error) {
        QVERIFY(!accepted);
        // Too many files and too many bytes in total both give the kind count.
        QCOMPARE(error.kind(), AttachmentError::Kind::count);
    }
}

void ChatAttachmentTest::nameKeepsLastComponent_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain") << "report.pdf"
                           << "report.pdf";
    QTest::newRow("two directories") << "docs/2024/report.pdf"
                                     << "report.pdf";
    QTest::newRow("absolute") << "/home/ada/photo.jpg"
                              << "photo.jpg";
    // A trailing slash does not lead to an empty name; the last component that has text is kept.
    QTest::newRow("trailing slash") << "docs/folder/"
                                    << "folder";
}

void ChatAttachmentTest::nameKeepsLastComponent()
{
    QFETCH(QString, given);
    QFETCH(QString, stored);
    QCOMPARE(ChatAttachment(QUuid::createUuid(), given, QStringLiteral("text/plain"), "x").name, stored);
}

void ChatAttachmentTest::imageTypes_data()
{
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<bool>("image");
    QTest::newRow("jpeg") << "image/jpeg" << true;
    QTest::newRow("png") << "image/png" << true;
    QTest::newRow("gif") << "image/gif" << true;
    QTest::newRow("webp") << "image/webp" << true;
    // Types are matched exactly: neither another letter case nor the common misspelling image/jpg
    // counts as an image.
    QTest::newRow("upper case") << "IMAGE/JPEG" << false;
    QTest::newRow("heic") << "image/heic" << false;
    QTest::newRow("named after extension") << "image/jpg" << false;
    QTest::newRow("pdf") << "application/pdf" << false;
}

void ChatAttachmentTest::imageTypes()
{
    QFETCH(QString, mimeType);
    QFETCH(bool, image);
    QCOMPARE(ChatAttachment(QUuid::createUuid(), QStringLiteral("f"), mimeType, "x").isImage(), image);
}

void ChatAttachmentTest::uploadedPath_data()
{
    QTest::addColumn<QString>("ownType");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mimeType");
    // The path is handed on just as the reply gives it, blanks included.
    QTest::newRow("path kept untrimmed") << "image/png" << QByteArray(R"({"attached":true,"path":"  /up/a.png  "})")
                                         << "  /up/a.png  "
                                         << "image/png";
    // A type in the reply goes before the attachment's own. The order is mime, then mime_type,
    // then the own type.
    QTest::newRow("mime wins") << "image/png" << QByteArray(R"({"attached":true,"path":"p","mime":"image/jpeg"})")
                               << "p"
                               << "image/jpeg";
    // A value that is not text counts as absent, so 7 is skipped and image/gif is taken.
    QTest::newRow("numeric mime falls through")
        << "image/png" << QByteArray(R"({"attached":true,"path":"p","mime":7,"mime_type":"image/gif"})") << "p"
        << "image/gif";
    QTest::newRow("own type") << "image/webp" << QByteArray(R"({"attached":true,"path":"p"})") << "p"
                              << "image/webp";
}

void ChatAttachmentTest::uploadedPath()
{
    QFETCH(QString, ownType);
    QFETCH(QByteArray, reply);
    QFETCH(QString, path);
    QFETCH(QString, mimeType);
    const ChatAttachment attachment(QUuid::createUuid(), QStringLiteral("a"), ownType, "x");
    // The outer parentheses keep the preprocessor from splitting the braced value at its comma
    // into an extra macro argument.
    QCOMPARE(attachment.uploadedPath(JSONValue::parse(reply)), (ChatAttachment::UploadedPath{path, mimeType}));
}

void ChatAttachmentTest::refusedUploads_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("not an object") << QByteArray(R"(["attached"])");
    QTest::newRow("attached missing") << QByteArray(R"({"path":"p"})");
    // Only the JSON boolean true confirms the upload; the text "true" does not.
    QTest::newRow("attached as text") << QByteArray(R"({"attached":"true","path":"p"})");
    QTest::newRow("attached false") << QByteArray(R"({"attached":false,"path":"p"})");
    QTest::newRow("path missing") << QByteArray(R"({"attached":true})");
    QTest::newRow("path not text") << QByteArray(R"({"attached":true,"path":3})");
    // Inside a raw string \n and \t stay as two characters each, and the JSON parser turns them
    // into white space. Blanks around a real path are kept, but blanks alone are no path.
    QTest::newRow("path only white space") << QByteArray(R"({"attached":true,"path":" \n\t "})");
    // The attachment itself is image/png, so the refusal comes from the type named in the reply.
    QTest::newRow("heic") << QByteArray(R"({"attached":true,"path":"p","mime":"image/heic"})");
}

void ChatAttachmentTest::refusedUploads()
{
    QFETCH(QByteArray, reply);
    const ChatAttachment attachment(QUuid::createUuid(), QStringLiteral("a"), QStringLiteral("image/png"), "x");
    try {
        attachment.uploadedPath(JSONValue::parse(reply));
        QFAIL("accepted");
    } catch (const AttachmentError &error) {
        QCOMPARE(error.kind(), AttachmentError::Kind::invalidUpload);
    }
}

void ChatAttachmentTest::errorTexts_data()
{
    QTest::addColumn<AttachmentError::Kind>("kind");
    QTest::addColumn<QString>("text");
    using enum AttachmentError::Kind;
    QTest::newRow("size") << size << "Choose a nonempty file up to 10 MB.";
    QTest::newRow("count") << count << "Attach up to 10 files, with a combined size of 20 MB.";
    QTest::newRow("unreadableImage")
        << unreadableImage << "This photo could not be read. Try choosing it again or exporting it as JPEG or PNG.";
    QTest::newRow("unreadableFile") << unreadableFile
                                    << "This file could not be read. Choose a regular file or image and try again.";
    QTest::newRow("invalidUpload")
        << invalidUpload << "Voderi did not return a usable attachment path. Your draft and attachment have been kept.";
    QTest::newRow("unavailablePreview") << unavailablePreview
                                        << "The attachment preview is not available from this server.";
}

void ChatAttachmentTest::errorTexts()
{
    QFETCH(AttachmentError::Kind, kind);
    QFETCH(QString, text);
    const AttachmentError error(kind);
    QCOMPARE(error.message(), text);
    QCOMPARE(error.errorDescription(), text);
    QVERIFY(error == AttachmentError(kind));
    // Equal errors must hash alike, or a QHash or QSet keyed by them would miss entries.
    QCOMPARE(qHash(error), qHash(AttachmentError(kind)));
    // Picks a kind that differs from the row's own: count for the size row, size for the other
    // five.
    const AttachmentError other(
        kind == AttachmentError::Kind::size ? AttachmentError::Kind::count : AttachmentError::Kind::size);
    QVERIFY(!(error == other));
}

QTEST_GUILESS_MAIN(ChatAttachmentTest)
#include "tst_chatattachment.moc"
