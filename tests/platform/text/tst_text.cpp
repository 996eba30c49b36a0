#include "text/StrictBase64.h"
#include "text/UuidText.h"

#include <QTest>

class TextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void uuidTextIsUpperCase();
    void uuidParsing_data();
    void uuidParsing();
    void strictBase64_data();
    void strictBase64();
};

void TextTest::uuidTextIsUpperCase()
{
    const QUuid uuid = QUuid::fromString(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"));
    QCOMPARE(uuidText(uuid), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    const QString fresh = newUuidText();
    QCOMPARE(fresh.size(), 36);
    QCOMPARE(fresh, fresh.toUpper());
}

void TextTest::uuidParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("upper") << "6F9619FF-8B86-D011-B42D-00C04FC964FF" << true;
    QTest::newRow("lower") << "6f9619ff-8b86-d011-b42d-00c04fc964ff" << true;
    QTest::newRow("nil") << "00000000-0000-0000-0000-000000000000" << true;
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
    QTest::newRow("plus and slash") << QByteArray("+/8=") << true << QByteArray("\xfb\xff", 2);
    QTest::newRow("unpadded") << QByteArray("YQ") << false << QByteArray();
    QTest::newRow("url-safe letters") << QByteArray("-_8=") << false << QByteArray();
    QTest::newRow("white space") << QByteArray("YW Jj") << false << QByteArray();
    QTest::newRow("padding inside") << QByteArray("YQ==YWJj") << false << QByteArray();
    QTest::newRow("three pads") << QByteArray("Y===") << false << QByteArray();
    QTest::newRow("stray bits") << QByteArray("YR==") << false << QByteArray();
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
        QCOMPARE(base64Text(bytes), text);
    }
}

QTEST_GUILESS_MAIN(TextTest)
#include "tst_text.moc"
