/*
 * Checks how attachments are found in message text and how their types and bytes are derived,
 * without touching real files. Most tests are tables: a data function lists input and expected
 * result per row, and the test of the same name runs once for each row. The two text readers,
 * extractReferences and mediaAttachments, return the remaining text together with a list of
 * attachments, and that list is flattened to strings by one helper so that a row can state it as
 * plain text. One further test builds random messages beside their expected result, and another
 * puts a time limit on long, awkward input.
 */
#include "model/AttachmentError.h"
#include "model/ChatAttachment.h"
#include "model/MessageAttachment.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// "id|mimeType" of each attachment; the readers make attachments whose id, path and name follow
// from the path, which the constructor test covers.
QStringList summary(const QList<MessageAttachment> &attachments)
{
    // An attachment that breaks the expected shape adds an extra line instead of failing here, so
    // the later list comparison fails and shows which attachment it followed.
    QStringList lines;
    for (const MessageAttachment &attachment : attachments) {
        lines.append(attachment.id + u'|' + attachment.mimeType);
        // The path is optional, and an unset one compares unequal to the id, so a missing path is
        // reported just like a different one. Data must be unset because the readers name a file
        // without loading it.
        if (attachment.path != attachment.id || attachment.data)
            lines.append(QStringLiteral("(unexpected path or data)"));
    }
    return lines;
}

// Builds a payload of a chosen decoded size, so the size limit can be tested exactly. The byte
// value is irrelevant; only the count matters.
QString dataURL(const QString &header, qsizetype bytes)
{
    return header + u',' + QString::fromLatin1(QByteArray(bytes, '\x5a').toBase64());
}

} // namespace

// Qt Test finds these tests as private slots and pairs a slot with its table through the _data
// suffix, so renaming one of a pair without the other separates them. Slots without such a partner
// run once.
class MessageAttachmentTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mimeTable_data();
    void mimeTable();
    void classification_data();
    void classification();
    void constructors();
    void dataURLs_data();
    void dataURLs();
    void dataURLLengthCountsUtf8();
    void references_data();
    void references();
    void referencesOfGeneratedTexts();
    void mediaDirectives_data();
    void mediaDirectives();
    void hostileLinesStayLinear_data();
    void hostileLinesStayLinear();
};

void MessageAttachmentTest::mimeTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mimeType");
    // The extension is matched without regard to case, and the directory part plays no role.
    QTest::newRow("jpg upper case") << "/tmp/PHOTO.JPG"
                                    << "image/jpeg";
    QTest::newRow("jpeg") << "a.jpeg"
                          << "image/jpeg";
    QTest::newRow("png") << "a.png"
                         << "image/png";
    QTest::newRow("gif") << "a.gif"
                         << "image/gif";
    QTest::newRow("webp") << "a.webp"
                          << "image/webp";
    QTest::newRow("heic") << "a.heic"
                          << "image/heic";
    // Both spellings of this format map to one type, so code that compares types needs to know
    // just image/heic.
    QTest::newRow("heif") << "a.heif"
                          << "image/heic";
    QTest::newRow("pdf") << "docs/a.pdf"
                         << "application/pdf";
    QTest::newRow("md") << "README.md"
                        << "text/plain";
    QTest::newRow("log") << "server.log"
                         << "text/plain";
    QTest::newRow("swift") << "main.swift"
                           << "text/plain";
    QTest::newRow("yml") << "ci.yml"
                         << "text/plain";
    QTest::newRow("json") << "a.json"
                          << "application/json";
    QTest::newRow("xml") << "a.xml"
                         << "application/xml";
    // An extension missing from the table gives the generic type rather than an empty string or a
    // failure.
    QTest::newRow("tar.gz") << "backup.tar.gz"
                            << "application/octet-stream";
    QTest::newRow("no dot") << "Makefile"
                            << "application/octet-stream";
    // The dot must belong to the last path component. Searching the whole path for its last dot
    // would yield "2/Makefile" as the extension here.
    QTest::newRow("dot in directory only") << "/tmp/v1.2/Makefile"
                                           << "application/octet-stream";
    QTest::newRow("zip") << "a.zip"
                         << "application/octet-stream";
}

void MessageAttachmentTest::mimeTable()
{
    QFETCH(QString, name);
    QFETCH(QString, mimeType);
    QCOMPARE(MessageAttachment::mime(name), mimeType);
}

void MessageAttachmentTest::classification_data()
{
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<bool>("image");
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<bool>("text");
    QTest::newRow("heic image") << "image/heic" << true << false << false;
    // Unlike the extension lookup, classification is case-sensitive: "Image/png" is neither image,
    // PDF nor text.
    QTest::newRow("upper-case image") << "Image/png" << false << false << false;
    QTest::newRow("pdf") << "application/pdf" << false << true << false;
    QTest::newRow("csv") << "text/csv" << false << false << true;
    QTest::newRow("json") << "application/json" << false << false << true;
    QTest::newRow("xml") << "application/xml" << false << false << true;
    // Being readable as text is not enough under application/: JSON and XML count as text, YAML
    // does not. The table above reaches text for .yml files by mapping them to text/plain.
    QTest::newRow("yaml") << "application/yaml" << false << false << false;
}

void MessageAttachmentTest::classification()
{
    QFETCH(QString, mimeType);
    QFETCH(bool, image);
    QFETCH(bool, pdf);
    QFETCH(bool, text);
    // The path has no extension, so the outcome can come from nothing but the explicitly given
    // type.
    const MessageAttachment attachment(QStringLiteral("/f"), mimeType, std::nullopt, std::nullopt);
    QCOMPARE(attachment.isImage(), image);
    QCOMPARE(attachment.isPDF(), pdf);
    QCOMPARE(attachment.isText(), text);
}

void MessageAttachmentTest::constructors()
{
    const QUuid uuid("{3f2504e0-4f89-11d3-9a0c-0305e82c3301}");
    const ChatAttachment sent(uuid, QStringLiteral("dir/photo.png"), QStringLiteral("image/png"), "png bytes");
    const MessageAttachment fromSent(sent);
    // The id is the UUID in upper case without braces, although the input was lower case with
    // braces. Code that looks up attachments by id must use the same form.
    QCOMPARE(fromSent.id, QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    // The stored name "dir/photo.png" is cut to its last component.
    QCOMPARE(fromSent.name, QStringLiteral("photo.png"));
    QCOMPARE(fromSent.mimeType, QStringLiteral("image/png"));
    QCOMPARE(fromSent.data, std::optional<QByteArray>("png bytes"));
    // An attachment made from a sent one carries its bytes and has no path, the reverse of one
    // made from a path.
    QVERIFY(!fromSent.path);

    // With type and name left unset, both are derived from the path, and the path itself serves as
    // id. The original case survives in id and name even though ".PDF" is matched without regard
    // to case.
    const MessageAttachment derived(QStringLiteral("/srv/out/report.PDF"), std::nullopt, std::nullopt, std::nullopt);
    QCOMPARE(derived.id, QStringLiteral("/srv/out/report.PDF"));
    QCOMPARE(derived.path, std::optional<QString>(QStringLiteral("/srv/out/report.PDF")));
    QCOMPARE(derived.name, QStringLiteral("report.PDF"));
    QCOMPARE(derived.mimeType, QStringLiteral("application/pdf"));
    QVERIFY(!derived.data);

    // Given values win over derived ones: "/a" alone would yield the name "a" and the generic
    // type.
    const MessageAttachment given(QStringLiteral("/a"), QStringLiteral("text/x"), QStringLiteral("A"), "d");
    QCOMPARE(given.name, QStringLiteral("A"));
    QCOMPARE(given.mimeType, QStringLiteral("text/x"));
    QVERIFY(!(given == derived));
    QVERIFY(given == MessageAttachment(QStringLiteral("/a"), QStringLiteral("text/x"), QStringLiteral("A"), "d"));
    // The last argument is an unset optional, so this pair differs in data alone and shows that
    // equality includes the bytes.
    QVERIFY(!(given == MessageAttachment(QStringLiteral("/a"), QStringLiteral("text/x"), QStringLiteral("A"), {})));
}

void MessageAttachmentTest::dataURLs_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<qsizetype>("decoded");
    // No byte array can have this size, so it marks rejection without clashing with a real result.
    const qsizetype refused = -1;
    // The explicit qsizetype matters because Qt Test requires a value's type to match its column;
    // a plain 5 would be an int. The payload decodes to the five bytes "hello".
    QTest::newRow("image header") << "data:image/png;base64,aGVsbG8=" << qsizetype(5);
    QTest::newRow("bare base64 header") << "data:;base64,aGk=" << qsizetype(2);
    QTest::newRow("exactly 10 MiB") << dataURL(QStringLiteral("data:image/jpeg;base64"), 10'485'760)
                                    << qsizetype(10'485'760);
    // Both sizes encode to 13,981,016 base64 characters and differ just in padding, "==" against
    // "=". The length of the URL therefore cannot tell them apart, and the limit has to be applied
    // to the decoded size.
    QTest::newRow("one byte over") << dataURL(QStringLiteral("data:image/jpeg;base64"), 10'485'761) << refused;
    QTest::newRow("upper-case base64") << "data:image/png;BASE64,aGVsbG8=" << refused;
    QTest::newRow("upper-case scheme") << "DATA:image/png;base64,aGVsbG8=" << refused;
    QTest::newRow("no base64 mark") << "data:image/png,aGVsbG8=" << refused;
    QTest::newRow("no comma") << "data:image/png;base64" << refused;
    // Decoding is strict: line breaks, missing padding, the URL-safe alphabet and non-ASCII
    // letters reject the whole URL. A lenient decoder that skips unknown characters would return
    // bytes for some of these.
    QTest::newRow("line break") << "data:image/png;base64,aGVs\nbG8=" << refused;
    QTest::newRow("missing padding") << "data:image/png;base64,aGVsbG8" << refused;
    QTest::newRow("url-safe letters") << "data:image/png;base64,-_-_" << refused;
    QTest::newRow("non-ASCII payload") << QString::fromUtf8("data:;base64,aGVsbG\u00e9=") << refused;
    // An empty payload is valid base64 for zero bytes, yet it counts as a failure, so callers do
    // not receive an empty preview.
    QTest::newRow("empty payload") << "data:image/png;base64," << refused;
    QTest::newRow("not a data URL") << "https://example.com/a.png" << refused;
}

void MessageAttachmentTest::dataURLs()
{
    QFETCH(QString, url);
    QFETCH(qsizetype, decoded);
    try {
        const QByteArray bytes = MessageAttachment::decodeDataURL(url);
        // A row marked as refused also fails here if no exception comes, since a size cannot equal
        // -1.
        QCOMPARE(bytes.size(), decoded);
    } catch (const AttachmentError &error) {
        // An exception is accepted just for rows marked as refused; one thrown for a valid URL
        // fails this comparison.
        QCOMPARE(decoded, qsizetype(-1));
        QCOMPARE(error.kind(), AttachmentError::Kind::unavailablePreview);
    }
    // The optional-returning variant must agree with the throwing one on every row: a value where
    // that one returns, nothing where it throws.
    QCOMPARE(MessageAttachment::dataURLBytes(url).has_value(), decoded >= 0);
}

void MessageAttachmentTest::dataURLLengthCountsUtf8()
{
    // 7 million two-byte characters: short in UTF-16, over the limit in UTF-8.
    const QString longHeader = QStringLiteral("data:") + QString(7'000'000, QChar(0xE9)) + u";base64,aGk="_s;
    // Confirms the premise of the test. The string has 7,000,017 UTF-16 units, so a check on
    // size() would let it through, while its UTF-8 form takes 14,000,017 bytes.
    QVERIFY(longHeader.size() < 13'985'109);
    QVERIFY(!MessageAttachment::dataURLBytes(longHeader));
    // The fixed parts take 17 bytes, 5 for "data:" and 12 for ";base64,aGk=", so the filler brings
    // the total to exactly 13,985,109, which is still accepted.
    const QString justFits = QStringLiteral("data:") + QString(13'985'109 - 17, u'x') + u";base64,aGk="_s;
    QCOMPARE(justFits.toUtf8().size(), 13'985'109);
    QCOMPARE(MessageAttachment::dataURLBytes(justFits), std::optional<QByteArray>("hi"));
    // One more filler character gives 13,985,110 bytes. The payload is still two bytes, so the
    // refusal comes from the length of the whole URL, header included.
    const QString oneOver = QStringLiteral("data:") + QString(13'985'109 - 16, u'x') + u";base64,aGk="_s;
    QVERIFY(!MessageAttachment::dataURLBytes(oneOver));
}

void MessageAttachmentTest::references_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("remaining");
    QTest::addColumn<QStringList>("attachments");

    // Just the bracketed part is cut out, so the blanks on both sides remain and two stand next to
    // each other.
    QTest::newRow("image reference") << "Look at [Image attached at: /tmp/cat.png] please"
                                     << "Look at  please" << QStringList{"/tmp/cat.png|image/png"};
    // White space after the colon, line breaks included, is skipped before the path starts; inside
    // the path a line break ends the match, as the next row shows. Blanks within the path are fine
    // because the bracket marks its end.
    QTest::newRow("image reference any case, path after line break") << "[image ATTACHED AT:\n   /tmp/a b.jpg]"
                                                                     << "" << QStringList{"/tmp/a b.jpg|image/jpeg"};
    QTest::newRow("image reference path ends at line break") << "[Image attached at: /tmp/a\nb.png]"
                                                             << "[Image attached at: /tmp/a\nb.png]" << QStringList{};
    QTest::newRow("image reference with a URL stays") << "[Image attached at: https://x.test/a.png]"
                                                      << "[Image attached at: https://x.test/a.png]" << QStringList{};
    QTest::newRow("image reference unclosed stays") << "[Image attached at: /tmp/a.png"
                                                    << "[Image attached at: /tmp/a.png" << QStringList{};
    // The path needs at least one character. Of the two blanks after the colon, the first is
    // skipped and the second becomes the path.
    QTest::newRow("blank image reference keeps its last blank as path")
        << "x [Image attached at:  ] y"
        << "x  y" << QStringList{" |application/octet-stream"};
    // The reference goes but its line break stays, leaving an empty line. The media reader differs
    // here: it removes the line entirely.
    QTest::newRow("file reference line") << "Please read\n@file:/tmp/notes.md\nthanks"
                                         << "Please read\n\nthanks" << QStringList{"/tmp/notes.md|text/plain"};
    QTest::newRow("image word and trailing blanks") << "@Image:/tmp/a.gif \t\nok"
                                                    << "ok" << QStringList{"/tmp/a.gif|image/gif"};
    QTest::newRow("double quotes") << "@file:\"/tmp/my notes.txt\""
                                   << "" << QStringList{"/tmp/my notes.txt|text/plain"};
    QTest::newRow("single quotes") << "@file:'/tmp/a b.pdf'  "
                                   << "" << QStringList{"/tmp/a b.pdf|application/pdf"};
    QTest::newRow("backticks") << "@FILE:`x y.csv`"
                               << "" << QStringList{"x y.csv|text/plain"};
    QTest::newRow("quoted path spans lines") << "@file:\"/tmp/a\nb.txt\"\nrest"
                                             << "rest" << QStringList{"/tmp/a\nb.txt|text/plain"};
    // A closing quote counts only when nothing but blanks follow it on the line. Here "b.txt"
    // follows, so the value is read again as a bare path and the quotes become part of it.
    QTest::newRow("quoted path followed by text falls back to bare") << "@file:\"a\"b.txt"
                                                                     << "" << QStringList{"\"a\"b.txt|text/plain"};
    // A bare path cannot contain blanks, so this line is taken as prose and left whole. Paths with
    // blanks need quotes.
    QTest::newRow("words after the path") << "@file:/tmp/a.txt please"
                                          << "@file:/tmp/a.txt please" << QStringList{};
    QTest::newRow("not at line start") << "see @file:/tmp/a.txt"
                                       << "see @file:/tmp/a.txt" << QStringList{};
    QTest::newRow("CR LF line") << "@file:/tmp/a.txt\r\nnext"
                                << "next" << QStringList{"/tmp/a.txt|text/plain"};
    QTest::newRow("bare name of unknown type") << "@file:archive.zip"
                                               << "" << QStringList{"archive.zip|application/octet-stream"};
    QTest::newRow("file URL stays") << "@file:https://x.test/a.txt"
                                    << "@file:https://x.test/a.txt" << QStringList{};
    // Results are grouped by syntax, not by position or file type: both @ lines come first, so
    // /d.png precedes /a.png although it stands last in the text.
    QTest::newRow("file references first, then image references")
        << "[Image attached at: /a.png] and\n@file:/b.txt\n[Image attached at: /c.jpg]\n@image:/d.png"
        << "and" << QStringList{"/b.txt|text/plain", "/d.png|image/png", "/a.png|image/png", "/c.jpg|image/jpeg"};
    // Duplicates are dropped across both syntaxes, but each occurrence is still removed from the
    // text.
    QTest::newRow("duplicates keep the first") << "@file:/a.txt\n@file:/a.txt\n[Image attached at: /a.txt]"
                                               << "" << QStringList{"/a.txt|text/plain"};
    QTest::newRow("plain text") << "  just words  "
                                << "just words" << QStringList{};
}

void MessageAttachmentTest::references()
{
    QFETCH(QString, text);
    QFETCH(QString, remaining);
    QFETCH(QStringList, attachments);
    const MessageAttachment::Extraction result = MessageAttachment::extractReferences(text);
    // The expected text is trimmed and the result is not, so the reader itself must trim. Rows can
    // therefore show the text as the removal leaves it.
    QCOMPARE(result.text, remaining.trimmed());
    QCOMPARE(summary(result.attachments), attachments);
}

void MessageAttachmentTest::mediaDirectives_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("remaining");
    QTest::addColumn<QStringList>("attachments");

    QTest::newRow("plain directive") << "Here it is\nMEDIA: /tmp/chart.png\nDone."
                                     << "Here it is\nDone." << QStringList{"/tmp/chart.png|image/png"};
    QTest::newRow("bullet and bold") << "- **MEDIA: /tmp/r.pdf**"
                                     << "" << QStringList{"/tmp/r.pdf|application/pdf"};
    QTest::newRow("star bullet, backticks, blanks") << "  * `MEDIA: /tmp/a.txt` \t"
                                                    << "" << QStringList{"/tmp/a.txt|text/plain"};
    QTest::newRow("quoted with spaces") << "MEDIA: \"/tmp/my chart.png\""
                                        << "" << QStringList{"/tmp/my chart.png|image/png"};
    // The blank after the colon is optional, and emphasis characters at the end need no
    // counterpart at the start.
    QTest::newRow("single quoted") << "MEDIA:'/tmp/x y.jpg'__"
                                   << "" << QStringList{"/tmp/x y.jpg|image/jpeg"};
    // A leading ~/ is accepted beside absolute paths and passed on as written; expanding it is
    // left to whoever opens the file.
    QTest::newRow("home path kept unexpanded") << "MEDIA: ~/pics/a.webp"
                                               << "" << QStringList{"~/pics/a.webp|image/webp"};
    QTest::newRow("final carriage return") << "MEDIA: /a.png\r\nnext"
                                           << "next" << QStringList{"/a.png|image/png"};
    // The directive inside the fence is sample text and stays. The same path after the closing
    // fence still yields an attachment, so the skipped one must not be remembered as a duplicate.
    QTest::newRow("inside a fence, then after it") << "```\nMEDIA: /a.png\n```\nMEDIA: /a.png"
                                                   << "```\nMEDIA: /a.png\n```" << QStringList{"/a.png|image/png"};
    // A fence is closed by its own kind of marker. If the backticks ended the tilde fence, the
    // fence state would be wrong for the lines that follow.
    QTest::newRow("tilde fence not closed by backticks")
        << "~~~\n```\nMEDIA: /a.png\n```\n~~~\nMEDIA: /b.png"
        << "~~~\n```\nMEDIA: /a.png\n```\n~~~" << QStringList{"/b.png|image/png"};
    // A fence that is never closed runs to the end of the text. The leading blanks vanish because
    // the result is trimmed.
    QTest::newRow("unbalanced fence") << "  ```swift\nMEDIA: /a.png"
                                      << "```swift\nMEDIA: /a.png" << QStringList{};
    QTest::newRow("same path twice") << "MEDIA: /a.png\ntext\nMEDIA: /a.png"
                                     << "text" << QStringList{"/a.png|image/png"};
    QTest::newRow("relative path stays") << "MEDIA: out/a.png"
                                         << "MEDIA: out/a.png" << QStringList{};
    // A type unknown to the table disqualifies a directive, whereas an @file reference accepts
    // archive.zip with the generic type.
    QTest::newRow("zip stays") << "MEDIA: /tmp/a.zip"
                               << "MEDIA: /tmp/a.zip" << QStringList{};
    QTest::newRow("URL stays") << "MEDIA: /x://y.png"
                               << "MEDIA: /x://y.png" << QStringList{};
    // QStringLiteral keeps the embedded NUL. A plain literal would be converted as a C string and
    // end at "/a", so the row would no longer test it.
    QTest::newRow("NUL stays") << QStringLiteral("MEDIA: /a\u0000b.png") << QStringLiteral("MEDIA: /a\u0000b.png")
                               << QStringList{};
    QTest::newRow("words before") << "See MEDIA: /a.png"
                                  << "See MEDIA: /a.png" << QStringList{};
    QTest::newRow("lower case") << "media: /a.png"
                                << "media: /a.png" << QStringList{};
    // Emphasis before the keyword is limited: the two asterisks of the bold row pass, four do not.
    QTest::newRow("four emphasis characters") << "****MEDIA: /a.png"
                                              << "****MEDIA: /a.png" << QStringList{};
    QTest::newRow("bullet needs its space") << "-MEDIA: /a.png"
                                            << "-MEDIA: /a.png" << QStringList{};
    QTest::newRow("quoted value then words") << "MEDIA: \"/a.png\" now"
                                             << "MEDIA: \"/a.png\" now" << QStringList{};
    // A carriage return is tolerated as the end of a line, not within the value.
    QTest::newRow("carriage return inside") << "MEDIA: /a.png\rx"
                                            << "MEDIA: /a.png\rx" << QStringList{};
    QTest::newRow("only directives") << "MEDIA: /a.png\nMEDIA: /b.gif\n"
                                     << "" << QStringList{"/a.png|image/png", "/b.gif|image/gif"};
    QTest::newRow("no directive") << "\n  Hello  \n"
                                  << "Hello" << QStringList{};
}

void MessageAttachmentTest::mediaDirectives()
{
    QFETCH(QString, text);
    QFETCH(QString, remaining);
    QFETCH(QStringList, attachments);
    const MessageAttachment::Extraction result = MessageAttachment::mediaAttachments(text);
    // The rows spell out the result exactly, with no trimming on either side, so a line break left
    // behind by a removed directive shows up.
    QCOMPARE(result.text, remaining);
    QCOMPARE(summary(result.attachments), attachments);
}

void MessageAttachmentTest::referencesOfGeneratedTexts()
{
    // Lines of a few kinds whose outcome is plain to see: whole file lines go, image references
    // go from inside their line, URLs stay; file attachments come first, then images, each path
    // once.
    QRandomGenerator random(23);
    // The fixed seed makes the 200 messages the same in each run, so a failure can be reproduced.
    // Adding or reordering draws changes every later message.
    for (int round = 0; round < 200; ++round) {
        QStringList lines;
        QStringList remainingLines;
        QStringList files;
        QStringList images;
        // Draws 0 to 11 lines, so the empty message can occur too.
        for (int line = int(random.bounded(12)); line > 0; --line) {
            // Six possible numbers for up to eleven lines make repeated paths common, which
            // exercises the dropping of duplicates.
            const QString n = QString::number(random.bounded(6));
            switch (random.bounded(5)) {
            case 0:
                lines.append(u"@file:/p/"_s + n + u".txt"_s);
                // The empty entry stands for the line break that a removed file line leaves
                // behind.
                remainingLines.append(QString());
                files.append(u"/p/"_s + n + u".txt|text/plain"_s);
                break;
            case 1:
                lines.append(u"see [Image attached at: /i/"_s + n + u".png] and "_s + n);
                remainingLines.append(u"see  and "_s + n);
                images.append(u"/i/"_s + n + u".png|image/png"_s);
                break;
            case 2:
                lines.append(u"@image:https://x.test/"_s + n + u".png"_s);
                remainingLines.append(lines.constLast());
                break;
            case 3:
                lines.append(QString());
                remainingLines.append(QString());
                break;
            default:
                lines.append(u"words "_s + n);
                remainingLines.append(lines.constLast());
            }
        }
        // For "@file:/p/2.txt", "see [Image attached at: /i/4.png] and 4", "@file:/p/2.txt" this
        // gives /p/2.txt, then /i/4.png, and the remaining text is "see  and 4" once trimmed.
        // Files and images use different directories, so comparing whole summaries is the same as
        // comparing paths.
        QStringList expected;
        for (const QString &attachment : files + images) {
            if (!expected.contains(attachment))
                expected.append(attachment);
        }
        const MessageAttachment::Extraction result = MessageAttachment::extractReferences(lines.join(u'\n'));
        QCOMPARE(result.text, remainingLines.join(u'\n').trimmed());
        QCOMPARE(summary(result.attachments), expected);
    }
}

void MessageAttachmentTest::hostileLinesStayLinear_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("references");
    QTest::addColumn<int>("media");
    // Repeats the unit until the text has at least 100,000 characters, then adds the tail. That is
    // long enough for quadratic work to stand out clearly from linear work.
    const auto repeated = [](const QString &head, const QString &unit, const QString &tail) {
        QString text = head;
        while (text.size() < 100'000)
            text += unit;
        return text + tail;
    };
    const QString blank = QStringLiteral(" ");
    // About 4,760 openings and no closing bracket: searching to the end of the text from each
    // opening would repeat nearly the same scan every time.
    QTest::newRow("unclosed image references") << repeated({}, QStringLiteral("[Image attached at: x"), {}) << 0 << 0;
    // The blanks could belong to the skipped space or to the path. Trying each split before
    // noticing the missing bracket would be quadratic.
    QTest::newRow("blanks before a missing bracket")
        << repeated(QStringLiteral("[Image attached at:"), blank, QStringLiteral("x")) << 0 << 0;
    QTest::newRow("unclosed quotes on every line") << repeated({}, QStringLiteral("@file:\"x y\n"), {}) << 0 << 0;
    // The final quote can be reached from every line but closes none, because " y" follows it. A
    // search that runs to it anew from each line would be quadratic.
    QTest::newRow("shared closing quote")
        << repeated({}, QStringLiteral("@file:\"x y\n"), QStringLiteral("\" y")) << 0 << 0;
    // An unquoted directive path may contain blanks, unlike an @file path, so this one long path
    // counts as an attachment.
    QTest::newRow("blanks inside a directive")
        << repeated(QStringLiteral("MEDIA: /a"), blank, QStringLiteral("x.png")) << 0 << 1;
    // The final x keeps the blanks from being trailing ones that can be dropped, so the value does
    // not end in .png and the line stays.
    QTest::newRow("blanks after a directive")
        << repeated(QStringLiteral("MEDIA: /a.png"), blank, QStringLiteral("x")) << 0 << 0;
}

void MessageAttachmentTest::hostileLinesStayLinear()
{
    QFETCH(QString, text);
    QFETCH(int, references);
    QFETCH(int, media);
    QElapsedTimer timer;
    timer.start();
    // Both readers run on each text within one shared time limit, including the one a row was not
    // written for.
    const auto referenced = MessageAttachment::extractReferences(text);
    const auto named = MessageAttachment::mediaAttachments(text);
    // Linear work takes a few milliseconds; quadratic work takes many seconds.
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(referenced.attachments.size(), references);
    QCOMPARE(named.attachments.size(), media);
}

// Supplies a main function with a core application and no GUI, so the tests run without a display.
// The include after it is needed because the Q_OBJECT class is declared in a source file, not a
// header.
QTEST_GUILESS_MAIN(MessageAttachmentTest)
#include "tst_messageattachment.moc"
