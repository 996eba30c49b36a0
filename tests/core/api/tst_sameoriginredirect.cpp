/*
 * Feeds pairs of URLs to the redirect check and compares its answer with the expected one, row by
 * row.
 */
#include "api/SameOriginRedirect.h"

#include <QTest>

class SameOriginRedirectTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void origins_data();
    void origins();
};

void SameOriginRedirectTest::origins_data()
{
    QTest::addColumn<QUrl>("first");
    QTest::addColumn<QUrl>("proposed");
    QTest::addColumn<bool>("same");
    const QUrl base("http://h.example/api/profiles");
    // Path and query do not count; scheme, host and port must agree.
    QTest::newRow("other path") << base << QUrl("http://h.example/login?next=x") << true;
    QTest::newRow("to https") << base << QUrl("https://h.example/api/profiles") << false;
    QTest::newRow("other host") << base << QUrl("http://evil.example/api/profiles") << false;
    // Ports are compared as written: an explicit 80 differs from none, although http uses 80 in
    // both cases.
    QTest::newRow("explicit default port") << base << QUrl("http://h.example:80/api/profiles") << false;
    // Equal explicit ports pass, so a written port alone is no reason to refuse.
    QTest::newRow("same explicit port") << QUrl("http://h.example:8642/a") << QUrl("http://h.example:8642/b") << true;
    QTest::newRow("other port") << QUrl("http://h.example:8642/a") << QUrl("http://h.example:8643/a") << false;
}

void SameOriginRedirectTest::origins()
{
    QFETCH(QUrl, first);
    QFETCH(QUrl, proposed);
    QFETCH(bool, same);
    QCOMPARE(isSameOriginRedirect(first, proposed), same);
}

QTEST_GUILESS_MAIN(SameOriginRedirectTest)
#include "tst_sameoriginredirect.moc"
