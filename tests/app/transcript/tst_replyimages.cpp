/*
 * Runs ReplyImageLoader against an HTTP server inside the test process, whose answer depends on
 * the path asked for. Each test gives the loader Markdown made by text(), waits with spinUntil for
 * its signals or for requests to arrive, and then compares the loaded pictures with the requests
 * the server recorded. The loader fetches one picture after another, and the tests lean on that:
 * once a later picture has loaded, the earlier ones are known to have been dealt with.
 */
#include "RunTask.h"
#include "TestPictures.h"
#include "http/HttpServer.h"
#include "transcript/ReplyImageLoader.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class ReplyImagesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void picturesLoadWithoutCookies();
    void failuresLeaveTheAlternativeText();
    void timeOut();
    void newTextCancelsTheOldFetch();
    void onlyHttpAndHttpsAreFetched();

private:
    // Markdown showing the server's pictures at these paths.
    QString text(const QStringList &paths) const;
    QStringList requested() const;
    bool isLoaded(const ReplyImageLoader &loader, const QString &path) const;

    // Made anew for each test, so addresses built from its base URL hold only within that test.
    std::unique_ptr<HttpServer> m_server;
    QList<HttpRequest> m_requests;
    // Requests that are held unanswered, to be dropped by the client.
    QList<HttpResponder> m_held;
};

void ReplyImagesTest::init()
{
    // A warning fails the test, so refused, broken and cancelled fetches have to end without
    // printing one.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    // One test object serves all the tests, so requests and responders left by the test before are
    // dropped before its server is replaced.
    m_requests.clear();
    m_held.clear();
    m_server = std::make_unique<HttpServer>();
    QVERIFY(m_server->listen());
    m_server->setHandler([this](const HttpRequest &request, const HttpResponder &responder) {
        m_requests.append(request);
        const QByteArray path = request.path;
        // Keeping the responder leaves the request open: the client sees neither an answer nor a
        // closed connection.
        if (path == "/held.png" || path == "/slow.png")
            m_held.append(responder);
        else if (path == "/missing.png")
            responder.respond(HttpResponse::text(404, "text/plain", "no such picture"));
        else if (path == "/words.png")
            responder.respond(HttpResponse::text(200, "image/png", "these are words"));
        else if (path == "/huge.png")
            // A picture that decodes, made larger than 10 MiB by bytes after its end.
            responder.respond(HttpResponse::text(
                200, "image/png", encodedPicture({40, 20}, Qt::blue) + QByteArray(10 * 1024 * 1024, '\0')));
        else
            responder.respond(HttpResponse::text(200, "image/png", encodedPicture({40, 20}, Qt::red))
                                  .withHeader("Set-Cookie", "tracker=1; Path=/"));
    });
}

QString ReplyImagesTest::text(const QStringList &paths) const
{
    QStringList pictures;
    // The path serves as alternative text and as the end of the address. Both values go into one
    // arg call, so a percent sign in one is not taken for a place to fill.
    for (const QString &path : paths)
        pictures.append(u"![%1](%2%1)"_s.arg(path, m_server->baseUrl().toString()));
    return u"Pictures: "_s + pictures.join(u' ');
}

QStringList ReplyImagesTest::requested() const
{
    QStringList paths;
    for (const HttpRequest &request : m_requests)
        paths.append(QString::fromUtf8(request.path));
    return paths;
}

bool ReplyImagesTest::isLoaded(const ReplyImageLoader &loader, const QString &path) const
{
    return loader.images().contains(m_server->baseUrl().resolved(QUrl(path)));
}

void ReplyImagesTest::picturesLoadWithoutCookies()
{
    ReplyImageLoader loader;
    QSignalSpy loaded(&loader, &ReplyImageLoader::imageLoaded);
    // The repeated address must lead to one request, so two signals are awaited for three
    // pictures.
    loader.setText(text({u"/one.png"_s, u"/two.png"_s, u"/one.png"_s}));
    QVERIFY(spinUntil([&] { return loaded.size() == 2; }));
    QCOMPARE(loader.images().value(m_server->baseUrl().resolved(QUrl(u"/one.png"_s))).size(), QSize(40, 20));
    QVERIFY(isLoaded(loader, u"/two.png"_s));
    QCOMPARE(requested(), (QStringList{u"/one.png"_s, u"/two.png"_s}));
    // The first answer set a cookie; the second request did not send it back.
    QVERIFY(!m_requests[1].hasHeader("Cookie"));

    // Pictures already loaded are not fetched again for a new text.
    loader.setText(text({u"/two.png"_s, u"/three.png"_s}));
    QVERIFY(spinUntil([&] { return loaded.size() == 3; }));
    QCOMPARE(requested(), (QStringList{u"/one.png"_s, u"/two.png"_s, u"/three.png"_s}));
}

void ReplyImagesTest::failuresLeaveTheAlternativeText()
{
    ReplyImageLoader loader;
    QSignalSpy loaded(&loader, &ReplyImageLoader::imageLoaded);
    // The good picture comes last on purpose: it can load only after the 404, the undecodable
    // words and the oversized answer have each been given up.
    loader.setText(text({u"/missing.png"_s, u"/words.png"_s, u"/huge.png"_s, u"/fine.png"_s}));
    // One after another: once the last has loaded, the others have been tried.
    QVERIFY(spinUntil([&] { return loaded.size() == 1; }));
    QCOMPARE(requested(), (QStringList{u"/missing.png"_s, u"/words.png"_s, u"/huge.png"_s, u"/fine.png"_s}));
    QCOMPARE(loader.images().size(), 1);
    QVERIFY(isLoaded(loader, u"/fine.png"_s));

    // A failed picture is tried again when the text is set anew.
    loader.setText(text({u"/missing.png"_s}));
    // Four requests came from the first text, so the fifth is the second try. It fails again,
    // which is why requests are counted here and not loaded pictures.
    QVERIFY(spinUntil([&] { return m_requests.size() == 5; }));
}

void ReplyImagesTest::timeOut()
{
    ReplyImageLoader loader;
    loader.setLimits(ReplyImageLoader::defaultMaximumBytes, 200ms);
    QSignalSpy loaded(&loader, &ReplyImageLoader::imageLoaded);
    // The first picture is never answered, so the second can load only once the limit of 200 ms
    // has ended the first fetch.
    loader.setText(text({u"/slow.png"_s, u"/fine.png"_s}));
    QVERIFY(spinUntil([&] { return loaded.size() == 1; }));
    QVERIFY(isLoaded(loader, u"/fine.png"_s));
    QVERIFY(!isLoaded(loader, u"/slow.png"_s));
}

void ReplyImagesTest::newTextCancelsTheOldFetch()
{
    ReplyImageLoader loader;
    QSignalSpy loaded(&loader, &ReplyImageLoader::imageLoaded);
    QSignalSpy closed(m_server.get(), &HttpServer::connectionClosed);
    loader.setText(text({u"/early.png"_s, u"/held.png"_s}));
    // A held request means that the early picture is finished and the next fetch is under way,
    // which is the moment to change the text.
    QVERIFY(spinUntil([&] { return m_held.size() == 1; }));
    QCOMPARE(loaded.size(), 1);

    loader.setText(text({u"/later.png"_s}));
    // The held request is dropped by the client, and an answer arriving now changes nothing.
    QVERIFY(spinUntil([&] { return !m_held[0].isPending(); }));
    QVERIFY(spinUntil([&] { return loaded.size() == 2; }));
    QVERIFY(isLoaded(loader, u"/early.png"_s));
    QVERIFY(isLoaded(loader, u"/later.png"_s));
    QVERIFY(!isLoaded(loader, u"/held.png"_s));
}

void ReplyImagesTest::onlyHttpAndHttpsAreFetched()
{
    ReplyImageLoader loader;
    QSignalSpy loaded(&loader, &ReplyImageLoader::imageLoaded);
    // The scheme must be recognised whatever its case.
    const QString capitals = m_server->baseUrl().toString().replace(u"http:"_s, u"HTTP:"_s);
    loader.setText(u"![file](file:///etc/hostname) ![data](data:image/png;base64,iVBORw0KGgo=) ![relative](p.png) "
                   "![capitals](%1/capitals.png)"_s.arg(capitals));
    // The picture in capitals is last, so its arrival shows that the file, data and relative
    // addresses before it were passed over.
    QVERIFY(spinUntil([&] { return loaded.size() == 1; }));
    QCOMPARE(requested(), QStringList{u"/capitals.png"_s});
    QCOMPARE(loader.images().size(), 1);
}

QTEST_MAIN(ReplyImagesTest)
#include "tst_replyimages.moc"
