// The updater against a feed and a file served over loopback.
#include "RunTask.h"
#include "TestClock.h"
#include "crypto/Ed25519PrivateKey.h"
#include "defaults/MemoryUserDefaults.h"
#include "http/HttpServer.h"
#include "text/StrictBase64.h"
#include "update/FeedUpdater.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A release server: the feed at /feed.json and the file at /download/vellastrom-<version>.tar.gz.
struct ReleaseServer
{
    HttpServer http;
    QByteArray feed;
    QByteArray file;
    // Counts requests for the feed alone, not downloads, so a test can tell whether and how often
    // the updater asked for news.
    int feedRequests = 0;

    ReleaseServer()
    {
        // The handler captures this and reads feed and file when a request arrives, so a test may
        // change either after the server is listening. It also ties the handler to this object's
        // address, which stays put because the tests hold the server by pointer.
        http.setHandler([this](const HttpRequest &request, const HttpResponder &responder) {
            if (request.path == "/feed.json") {
                ++feedRequests;
                responder.respond(HttpResponse::json(200, feed));
            } else if (request.path.startsWith("/download/")) {
                // Whatever name follows /download/ gets the current file; the version in the
                // address is not compared with the one published.
                responder.respond(HttpResponse::text(200, "application/octet-stream"_ba, file));
            } else {
                responder.respond(HttpResponse::empty(404));
            }
        });
        QVERIFY(http.listen());
    }

    QUrl feedUrl() const { return http.baseUrl().resolved(QUrl(u"/feed.json"_s)); }

    // The signature and the announced size go into the feed as given, so a caller can publish a
    // feed that contradicts the file. A negative size stands for the real one: 4000 bytes with -1
    // announce 4000, with 10 they announce 10.
    void publish(const QString &version, const QByteArray &bytes, const QByteArray &signature, qint64 size = -1)
    {
        file = bytes;
        const QString url = http.baseUrl().toString() + u"/download/vellastrom-"_s + version + u".tar.gz"_s;
        feed = u"{\"version\": \"%1\", \"release_notes\": \"Faster starts.\", \"url\": \"%2\", \"size\": %3, "
               "\"ed25519_signature\": \"%4\"}"_s
                   .arg(version, url, QString::number(size < 0 ? bytes.size() : size),
                       QString::fromLatin1(base64Text(signature)))
                   .toUtf8();
    }
};

} // namespace

class FeedUpdaterTest : public QObject
{
    Q_OBJECT

private:
    // Qt Test runs all test functions on one object, so this key is made once and shared by them,
    // while init() replaces the members below before each function and each data row.
    Ed25519PrivateKey m_key = Ed25519PrivateKey::generate();
    std::unique_ptr<ReleaseServer> m_server;
    std::unique_ptr<QTemporaryDir> m_downloads;
    std::shared_ptr<MemoryUserDefaults> m_defaults;
    std::shared_ptr<TestClock> m_clock;

    // Starts the updater before handing it over, so preferences that start() should find must be
    // in m_defaults before this call. The installed version is 1.2.0, the one that published
    // versions are measured against.
    std::unique_ptr<FeedUpdater> updater(QUrl feedUrl)
    {
        FeedUpdaterConfiguration configuration{
            std::move(feedUrl), QVersionNumber(1, 2, 0), m_key.publicKey(), m_downloads->path()};
        auto updater = std::make_unique<FeedUpdater>(configuration, m_defaults, m_clock);
        updater->start();
        return updater;
    }

    // Hidden files are listed too, so a partial download left under a dot name would also show up.
    QStringList downloadedFiles() const { return QDir(m_downloads->path()).entryList(QDir::Files | QDir::Hidden); }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<ReleaseServer>();
        m_downloads = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_shared<MemoryUserDefaults>();
        m_clock = std::make_shared<TestClock>();
        // Each test starts its checks by hand unless it turns the daily ones on.
        m_defaults->setValue(QLatin1StringView(FeedUpdater::automaticChecksKey), false);
    }

    // Work the last updater left cancelled resumes while the clock it sleeps on still exists.
    void cleanup() { drainEvents(); }

    void downloadFolderIsOpenedWhereItIs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << u"Downloads"_s;
        // Pasted into a URL as it stands, this name would be cut at '#', with the rest taken as a
        // fragment, and %20 would turn into a space.
        QTest::newRow("marks of a URL") << u"a #1?b=%20c"_s;
        QTest::newRow("non-ASCII") << u"Téléchargements ✓"_s;
    }

    void downloadFolderIsOpenedWhereItIs()
    {
        QFETCH(QString, name);
        const QString folder = m_downloads->filePath(name);
        FeedUpdaterConfiguration configuration{QUrl(), QVersionNumber(1, 2, 0), m_key.publicKey(), folder};
        // This updater is never started and has no feed; the property needs only the configured
        // folder, which does not exist on disk here.
        const FeedUpdater feedUpdater(configuration, m_defaults, m_clock);
        const QUrl shown = feedUpdater.property("downloadFolder").toUrl();
        QVERIFY(shown.isLocalFile());
        QCOMPARE(shown.toLocalFile(), folder);
        // The address must also survive as text: a '%' in the name has to be written %25 to read
        // back as the same folder.
        QCOMPARE(QUrl(shown.toString()).toLocalFile(), folder);
    }

    void offersOnlyANewerVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<FeedUpdater::Phase>("phase");
        // Segments compare as numbers: 10 is above 2, although as text "1.10.0" would sort before
        // "1.2.0".
        QTest::newRow("newer") << u"1.10.0"_s << FeedUpdater::Phase::available;
        QTest::newRow("same") << u"1.2.0"_s << FeedUpdater::Phase::upToDate;
        // QVersionNumber puts 1.2 below 1.2.0 unless both are normalized, and equal if they are;
        // in neither case is it newer.
        QTest::newRow("same, written short") << u"1.2"_s << FeedUpdater::Phase::upToDate;
        QTest::newRow("older") << u"1.1.9"_s << FeedUpdater::Phase::upToDate;
    }

    void offersOnlyANewerVersion()
    {
        QFETCH(QString, version);
        QFETCH(FeedUpdater::Phase, phase);
        const QByteArray bytes = "release bytes"_ba;
        m_server->publish(version, bytes, m_key.signature(bytes));
        const auto feedUpdater = updater(m_server->feedUrl());
        QVERIFY(feedUpdater->canCheckForUpdates());

        feedUpdater->checkForUpdates();
        // The phase changes within the call itself, before any event is processed, so a second
        // check is barred at once.
        QCOMPARE(feedUpdater->phase(), FeedUpdater::Phase::checking);
        QVERIFY(!feedUpdater->canCheckForUpdates());
        QVERIFY(feedUpdater->isWindowShown());
        // Waiting for the end of checking, not for the expected phase, lets a wrong outcome fail
        // in the comparison below, which prints both phases.
        QVERIFY(spinUntil([&] { return feedUpdater->phase() != FeedUpdater::Phase::checking; }));
        QCOMPARE(feedUpdater->phase(), phase);
        QVERIFY(feedUpdater->canCheckForUpdates());
        if (phase == FeedUpdater::Phase::available) {
            QCOMPARE(feedUpdater->availableVersion(), version);
            QCOMPARE(feedUpdater->releaseNotes(), u"Faster starts."_s);
        }
    }

    void keepsASignedDownloadForTheUserToInstall()
    {
        // 300003 bytes with a tail unlike the rest, so an end that was lost or misplaced would
        // show when the contents are compared.
        const QByteArray bytes = QByteArray(300'000, 'x') + "end"_ba;
        m_server->publish(u"2.0.0"_s, bytes, m_key.signature(bytes));
        const auto feedUpdater = updater(m_server->feedUrl());
        feedUpdater->checkForUpdates();
        QVERIFY(spinUntil([&] { return feedUpdater->phase() == FeedUpdater::Phase::available; }));

        feedUpdater->downloadUpdate();
        QVERIFY(spinUntil([&] { return feedUpdater->phase() != FeedUpdater::Phase::downloading; }));
        QCOMPARE(feedUpdater->phase(), FeedUpdater::Phase::downloaded);
        // The kept file starts with a capital V, while the address served has a small one: the
        // name is not simply the last part of the URL.
        QCOMPARE(feedUpdater->downloadedFile(), m_downloads->filePath(u"Vellastrom-2.0.0.tar.gz"_s));
        QCOMPARE(feedUpdater->bytesReceived(), bytes.size());
        QFile kept(feedUpdater->downloadedFile());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bytes);
        // The finished file must be the only one, with no partial download beside it.
        QCOMPARE(downloadedFiles(), QStringList{u"Vellastrom-2.0.0.tar.gz"_s});
        // Nothing it downloads is made runnable.
        QVERIFY(!(kept.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther)));
    }

    // Each row spoils one thing and leaves the others right. The message tells which check refused
    // the file, so a size row cannot pass through a failed signature.
    void refusesADownloadThatDoesNotMatchTheFeed_data()
    {
        QTest::addColumn<bool>("otherKey");
        QTest::addColumn<bool>("tampered");
        QTest::addColumn<qint64>("announcedSize");
        QTest::addColumn<QString>("message");
        const QString unsigned_ = u"The downloaded update is not signed by the Vellastrom publisher and was deleted."_s;
        QTest::newRow("signed by another key") << true << false << qint64(-1) << unsigned_;
        QTest::newRow("bytes changed after signing") << false << true << qint64(-1) << unsigned_;
        // 4000 bytes are served against 10 announced. In the next row 5000 are announced, so the
        // transfer ends 1000 short and counts as incomplete.
        QTest::newRow("larger than announced")
            << false << false << qint64(10) << u"The downloaded update is larger than announced and was deleted."_s;
        QTest::newRow("smaller than announced")
            << false << false << qint64(5000) << u"The download did not complete."_s;
    }

    void refusesADownloadThatDoesNotMatchTheFeed()
    {
        QFETCH(bool, otherKey);
        QFETCH(bool, tampered);
        QFETCH(qint64, announcedSize);
        QFETCH(QString, message);
        const QByteArray bytes(4000, 'y');
        // The other key's signature is well formed and valid for these bytes, just not under the
        // public key the updater was configured with.
        const QByteArray signature = otherKey ? Ed25519PrivateKey::generate().signature(bytes) : m_key.signature(bytes);
        m_server->publish(u"2.0.0"_s, bytes, signature, announcedSize);
        // Done after publish(), so the signature and the size in the feed still describe the
        // original bytes. One byte is overwritten in place and the length stays 4000, which leaves
        // only the signature to give the change away.
        if (tampered)
            m_server->file[17] = 'z';
        const auto feedUpdater = updater(m_server->feedUrl());
        feedUpdater->checkForUpdates();
        QVERIFY(spinUntil([&] { return feedUpdater->phase() == FeedUpdater::Phase::available; }));

        feedUpdater->downloadUpdate();
        QVERIFY(spinUntil([&] { return feedUpdater->phase() != FeedUpdater::Phase::downloading; }));
        QCOMPARE(feedUpdater->phase(), FeedUpdater::Phase::failed);
        QCOMPARE(feedUpdater->errorMessage(), message);
        // A refused download leaves neither a path to open nor a file in the folder.
        QVERIFY(feedUpdater->downloadedFile().isEmpty());
        QCOMPARE(downloadedFiles(), QStringList());
    }

    void reportsAFeedItCannotRead_data()
    {
        QTest::addColumn<QByteArray>("feed");
        QTest::newRow("not JSON") << "<html>"_ba;
        // QVersionNumber::fromString() alone would read 2.0 from this text and stop at the words,
        // yet the feed is expected to be refused.
        QTest::newRow("version with words")
            << "{\"version\": \"2.0 beta\", \"url\": \"http://127.0.0.1/x\", \"size\": 3, "
               "\"ed25519_signature\": \"\"}"_ba;
        // The signature has the 64 bytes of an Ed25519 signature, so the address is what makes
        // this feed unreadable.
        QTest::newRow("file address not http")
            << ("{\"version\": \"2.0\", \"url\": \"file:///etc/passwd\", \"size\": 3, \"ed25519_signature\": \""_ba
                   + base64Text(QByteArray(64, 'a')) + "\"}"_ba);
    }

    void reportsAFeedItCannotRead()
    {
        QFETCH(QByteArray, feed);
        m_server->feed = feed;
        const auto feedUpdater = updater(m_server->feedUrl());
        feedUpdater->checkForUpdates();
        QVERIFY(spinUntil([&] { return feedUpdater->phase() != FeedUpdater::Phase::checking; }));
        QCOMPARE(feedUpdater->phase(), FeedUpdater::Phase::failed);
        QCOMPARE(feedUpdater->errorMessage(), u"The update information could not be read."_s);
    }

    void checksByItselfOnceADay()
    {
        // The version published is the installed one, so each check ends without an offer.
        m_server->publish(u"1.2.0"_s, "same"_ba, m_key.signature("same"_ba));
        m_defaults->setValue(QLatin1StringView(FeedUpdater::automaticChecksKey), true);
        const auto feedUpdater = updater(m_server->feedUrl());
        // Both conditions are needed: the phase is idle before the first check as well, and the
        // request is counted before its answer has been handled.
        QVERIFY(
            spinUntil([&] { return m_server->feedRequests == 1 && feedUpdater->phase() == FeedUpdater::Phase::idle; }));
        // An automatic check that finds nothing new shows no window.
        QVERIFY(!feedUpdater->isWindowShown());

        // An hour short of a day, nothing may be due; draining the events gives a check that woke
        // too early the chance to show itself. The next step brings the total to 24 hours and one
        // second.
        m_clock->advance(23h);
        drainEvents();
        QCOMPARE(m_server->feedRequests, 1);
        m_clock->advance(1h + 1s);
        QVERIFY(spinUntil([&] { return m_server->feedRequests == 2; }));

        // Switched off while the updater is already waiting for the next day, so the pending wait
        // must not end in a request even after two more days.
        feedUpdater->setAutomaticallyChecksForUpdates(false);
        m_clock->advance(48h);
        drainEvents();
        QCOMPARE(m_server->feedRequests, 2);
    }

    void downloadsByItselfWhenAllowed()
    {
        const QByteArray bytes = "new release"_ba;
        m_server->publish(u"3.0.0"_s, bytes, m_key.signature(bytes));
        // Both preferences are set before the start. The test then calls neither checkForUpdates()
        // nor downloadUpdate(), and unlike a quiet check the finished download shows the window.
        m_defaults->setValue(QLatin1StringView(FeedUpdater::automaticChecksKey), true);
        m_defaults->setValue(QLatin1StringView(FeedUpdater::automaticDownloadsKey), true);
        const auto feedUpdater = updater(m_server->feedUrl());
        QVERIFY(spinUntil([&] { return feedUpdater->phase() == FeedUpdater::Phase::downloaded; }));
        QVERIFY(feedUpdater->isWindowShown());
    }

    void neverChecksWithoutAFeedAddress()
    {
        // A release that would be offered is there to be found, so a count of zero means the
        // updater did not ask.
        m_server->publish(u"9.0.0"_s, "x"_ba, m_key.signature("x"_ba));
        m_defaults->setValue(QLatin1StringView(FeedUpdater::automaticChecksKey), true);
        const auto feedUpdater = updater(QUrl());
        QSignalSpy canCheck(feedUpdater.get(), &UpdaterBackend::canCheckForUpdatesChanged);
        QVERIFY(!feedUpdater->canCheckForUpdates());
        // With no feed address a check by hand has no effect either: the phase stays idle and no
        // change is signalled.
        feedUpdater->checkForUpdates();
        m_clock->advance(72h);
        drainEvents();
        QCOMPARE(feedUpdater->phase(), FeedUpdater::Phase::idle);
        QVERIFY(canCheck.isEmpty());
        QCOMPARE(m_server->feedRequests, 0);
    }

    void preferencesNotifyOnlyOnChange()
    {
        const auto feedUpdater = updater(m_server->feedUrl());
        QSignalSpy downloads(feedUpdater.get(), &UpdaterBackend::automaticallyDownloadsUpdatesChanged);
        QVERIFY(!feedUpdater->automaticallyDownloadsUpdates());
        // The fresh defaults hold no value and the preference reads as false, so setting false
        // changes nothing and must stay silent. Setting true signals once and is written to the
        // defaults.
        feedUpdater->setAutomaticallyDownloadsUpdates(false);
        QCOMPARE(downloads.size(), 0);
        feedUpdater->setAutomaticallyDownloadsUpdates(true);
        QCOMPARE(downloads.size(), 1);
        QCOMPARE(m_defaults->value(QLatin1StringView(FeedUpdater::automaticDownloadsKey)).toBool(), true);
    }

    void dismissingEndsADownload()
    {
        const QByteArray bytes(200'000, 'q');
        m_server->publish(u"2.0.0"_s, bytes, m_key.signature(bytes));
        const auto feedUpdater = updater(m_server->feedUrl());
        feedUpdater->checkForUpdates();
        QVERIFY(spinUntil([&] { return feedUpdater->phase() == FeedUpdater::Phase::available; }));
        feedUpdater->downloadUpdate();
        // No event is processed between the two calls, so the download is dismissed while just
        // started. The phase must be idle at once, and draining the events afterwards lets the
        // cancelled work resume, which must neither change the phase nor leave a file.
        feedUpdater->dismiss();
        QCOMPARE(feedUpdater->phase(), FeedUpdater::Phase::idle);
        QVERIFY(feedUpdater->canCheckForUpdates());
        drainEvents();
        QCOMPARE(feedUpdater->phase(), FeedUpdater::Phase::idle);
        QCOMPARE(downloadedFiles(), QStringList());
    }
};

QTEST_GUILESS_MAIN(FeedUpdaterTest)
#include "tst_feedupdater.moc"
