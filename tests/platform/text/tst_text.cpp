/*
 * Table-driven checks of the text helpers for UUIDs, base64, file names and links, which need no
 * bus, file or shared state. A _data function gives the rows, and the function it is named after
 * runs once per row. The UUID and base64 parsers answer with an optional, so their rows say
 * whether the input is accepted. The link table has no such flag: an empty expected text means the
 * link is refused.
 */
#include "text/ExternalLink.h"
#include "text/FileNameText.h"
#include "text/StrictBase64.h"
#include "text/UuidText.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void uuidTextIsUpperCase();
    void uuidParsing_data();
    void uuidParsing();
    void strictBase64_data();
    void strictBase64();
    void visibleFileNames_data();
    void visibleFileNames();
    void externalLinks_data();
    void externalLinks();
};

void TextTest::uuidTextIsUpperCase()
{
    const QUuid uuid = QUuid::fromString(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"));
    QCOMPARE(uuidText(uuid), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    const QString fresh = newUuidText();
    // 32 hexadecimal digits and 4 hyphens, without the braces QUuid adds by default.
    QCOMPARE(fresh.size(), 36);
    QCOMPARE(fresh, fresh.toUpper());
}

void TextTest::uuidParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("upper") << "6F9619FF-8B86-D011-B42D-00C04FC964FF" << true;
    QTest::newRow("lower") << "6f9619ff-8b86-d011-b42d-00c04fc964ff" << true;
    // The nil UUID is valid text, so QUuid::isNull() alone cannot serve as the sign of a failed
    // parse.
    QTest::newRow("nil") << "00000000-0000-0000-0000-000000000000" << true;
    // QUuid::fromString takes braces, so the stricter form has to be checked apart from it.
    QTest::newRow("braces") << "{6F9619FF-8B86-D011-B42D-00C04FC964FF}" << false;
    QTest::newRow("no hyphens") << "6F9619FF8B86D011B42D00C04FC964FF" << false;
    QTest::newRow("bad digit") << "6F9619FG-8B86-D011-B42D-00C04FC964FF" << false;
    QTest::newRow("empty") << "" << false;
}

void TextTest::uuidParsing()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const auto uuid = parseUuidText(text);
    QCOMPARE(uuid.has_value(), valid);
    if (valid)
        QCOMPARE(uuidText(*uuid), text.toUpper());
}

void TextTest::strictBase64_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray("") << true << QByteArray("");
    QTest::newRow("one byte") << QByteArray("YQ==") << true << QByteArray("a");
    QTest::newRow("two bytes") << QByteArray("YWI=") << true << QByteArray("ab");
    QTest::newRow("three bytes") << QByteArray("YWJj") << true << QByteArray("abc");
    // The letters +, / and 8 stand for 111110, 111111 and 111100: 18 bits, of which 16 make the
    // bytes fb and ff and the last two are zero.
    QTest::newRow("plus and slash") << QByteArray("+/8=") << true << QByteArray("\xfb\xff", 2);
    QTest::newRow("unpadded") << QByteArray("YQ") << false << QByteArray();
    QTest::newRow("url-safe letters") << QByteArray("-_8=") << false << QByteArray();
    QTest::newRow("white space") << QByteArray("YW Jj") << false << QByteArray();
    QTest::newRow("padding inside") << QByteArray("YQ==YWJj") << false << QByteArray();
    QTest::newRow("three pads") << QByteArray("Y===") << false << QByteArray();
    // Y and R give 011000 010001: the first eight bits are the letter a, but the four left over
    // are 0001. Only YQ==, where they are zero, is the encoding of a.
    QTest::newRow("stray bits") << QByteArray("YR==") << false << QByteArray();
    QTest::newRow("several groups") << QByteArray("YWJjZGVmZw==") << true << QByteArray("abcdefg");
    // Eight characters, so the length is right and there is no padding to object to; the letter
    // itself has to be rejected, also outside the last group.
    QTest::newRow("other letter in an early group") << QByteArray("YW*jZGVm") << false << QByteArray();
    QTest::newRow("non-ASCII byte in an early group") << QByteArray("Y\xc3\xa9jZGVm") << false << QByteArray();
}

void TextTest::strictBase64()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(QByteArray, bytes);
    const auto decoded = decodeStrictBase64(text);
    QCOMPARE(decoded.has_value(), valid);
    if (valid) {
        QCOMPARE(*decoded, bytes);
        // Encoding the bytes again gives the very input: an accepted text is the one spelling of
        // its bytes.
        QCOMPARE(base64Text(bytes), text);
    }
}

void TextTest::visibleFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << u"report.pdf"_s << u"report.pdf"_s;
    // Displayed with the override in effect, everything after it runs backwards and the name looks
    // like invoiceexe.pdf although it ends in .exe.
    QTest::newRow("right-to-left override fakes the extension")
        << u"invoice\u202Efdp.exe"_s << u"invoice<U+202E>fdp.exe"_s;
    QTest::newRow("embeddings and pop") << u"a\u202Ab\u202Bc\u202Cd\u202De"_s
                                        << u"a<U+202A>b<U+202B>c<U+202C>d<U+202D>e"_s;
    QTest::newRow("isolates") << u"\u2066a\u2067b\u2068c\u2069"_s << u"<U+2066>a<U+2067>b<U+2068>c<U+2069>"_s;
    QTest::newRow("marks") << u"x\u200Ey\u200Fz\u061C.txt"_s << u"x<U+200E>y<U+200F>z<U+061C>.txt"_s;
    // Only control characters that steer direction are spelt out; letters of right-to-left scripts
    // must stay readable.
    QTest::newRow("right-to-left letters stay")
        << u"\u05E9\u05DC\u05D5\u05DD.txt"_s << u"\u05E9\u05DC\u05D5\u05DD.txt"_s;
    QTest::newRow("other invisible characters stay") << u"a\u200Bb\u200Dc"_s << u"a\u200Bb\u200Dc"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TextTest::visibleFileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(visibleFileName(name), shown);
}

void TextTest::externalLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("opened");
    QTest::newRow("https") << u"https://example.com/a?b=c#d"_s << u"https://example.com/a?b=c#d"_s;
    QTest::newRow("http in capitals") << u"HTTP://example.com/"_s << u"http://example.com/"_s;
    QTest::newRow("mail address") << u"mailto:a@example.com"_s << u"mailto:a@example.com"_s;
    QTest::newRow("mail in capitals") << u"MAILTO:a@example.com"_s << u"mailto:a@example.com"_s;
    QTest::newRow("several addresses") << u"mailto:a@example.com,b@example.com"_s
                                       << u"mailto:a@example.com,b@example.com"_s;
    QTest::newRow("kept fields")
        << u"mailto:a@example.com?subject=Hi%20there&cc=b@example.com&bcc=c@example.com&body=Line%0Atwo"_s
        << u"mailto:a@example.com?subject=Hi%20there&cc=b@example.com&bcc=c@example.com&body=Line%0Atwo"_s;
    QTest::newRow("attachment dropped") << u"mailto:a@example.com?attach=/etc/passwd&subject=Hi"_s
                                        << u"mailto:a@example.com?subject=Hi"_s;
    QTest::newRow("only an attachment") << u"mailto:a@example.com?attach=%2Fetc%2Fpasswd"_s
                                        << u"mailto:a@example.com"_s;
    // Field names are compared after percent-decoding, where %61ttach is attach, and without
    // regard to case. Attachment goes too, as only the known fields are kept.
    QTest::newRow("attachment spelt otherwise")
        << u"mailto:a@example.com?Attachment=x&%61ttach=y&ATTACH=z&body=b"_s << u"mailto:a@example.com?body=b"_s;
    QTest::newRow("other headers dropped")
        << u"mailto:a@example.com?to=b@example.com&from=x@example.com&In-Reply-To=y"_s << u"mailto:a@example.com"_s;
    QTest::newRow("field names in capitals")
        << u"mailto:a@example.com?SUBJECT=s&Body=b"_s << u"mailto:a@example.com?subject=s&body=b"_s;
    QTest::newRow("fragment dropped") << u"mailto:a@example.com?subject=s#attach=x"_s
                                      << u"mailto:a@example.com?subject=s"_s;
    // A link without an address is still opened, with its kept fields.
    QTest::newRow("no address") << u"mailto:?subject=s&attach=x"_s << u"mailto:?subject=s"_s;
    QTest::newRow("file") << u"file:///etc/passwd"_s << QString();
    QTest::newRow("script") << u"javascript:alert(1)"_s << QString();
    // Parses as a relative URL with an empty scheme, so there is nothing to match against http,
    // https or mailto.
    QTest::newRow("no scheme") << u"example.com"_s << QString();
    QTest::newRow("not a URL") << u"http://exa mple.com"_s << QString();
}

void TextTest::externalLinks()
{
    QFETCH(QString, link);
    QFETCH(QString, opened);
    const std::optional<QUrl> url = externalLink(link);
    QCOMPARE(url.has_value(), !opened.isEmpty());
    // Fully encoded, so escapes such as %20 and %0A are compared as they stand in the link rather
    // than decoded.
    if (url)
        QCOMPARE(url->toString(QUrl::FullyEncoded), opened);
}

QTEST_GUILESS_MAIN(TextTest)
#include "tst_text.moc"
