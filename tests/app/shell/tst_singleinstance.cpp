// One application per session: the built application, started twice at once and then once more
// on a session bus of the test's own, ends as one process that holds the application's bus name;
// every other start hands its request to it and quits.
#include "PrivateSessionBus.h"
#include "RunTask.h"

#include "service/ApplicationBus.h"

#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr auto startLimit = std::chrono::seconds(60);

} // namespace

class SingleInstanceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void racingStartsEndInOne();

private:
    std::unique_ptr<QProcess> startApplication();
    std::optional<qint64> nameOwner() const;

    PrivateSessionBus m_bus;
    QTemporaryDir m_home;
    std::vector<std::unique_ptr<QProcess>> m_started;
};

void SingleInstanceTest::initTestCase()
{
    QVERIFY(m_bus.start());
    QVERIFY(m_home.isValid());
}

void SingleInstanceTest::cleanup()
{
    for (const auto &process : m_started) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(10000))
            process->kill();
        process->waitForFinished(5000);
    }
    m_started.clear();
}

std::unique_ptr<QProcess> SingleInstanceTest::startApplication()
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &folder : {u"HOME"_s, u"XDG_CONFIG_HOME"_s, u"XDG_DATA_HOME"_s, u"XDG_CACHE_HOME"_s})
        environment.insert(folder, m_home.filePath(folder));
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.remove(QString::fromLatin1(ApplicationBus::activationTokenVariable));
    // What the application leaves at exit is not this test's concern.
    environment.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0:abort_on_error=1"_s);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral(VELLASTROM_PATH), {});
    return process;
}

std::optional<qint64> SingleInstanceTest::nameOwner() const
{
    const auto owner = QDBusConnection::sessionBus().interface()->servicePid(QString::fromLatin1(ApplicationBus::name));
    if (!owner.isValid())
        return std::nullopt;
    return qint64(owner.value());
}

void SingleInstanceTest::racingStartsEndInOne()
{
    auto first = startApplication();
    auto second = startApplication();
    QVERIFY(first->waitForStarted());
    QVERIFY(second->waitForStarted());
    QProcess *firstProcess = first.get();
    QProcess *secondProcess = second.get();
    m_started.push_back(std::move(first));
    m_started.push_back(std::move(second));

    // One of them hands its start to the other and quits; the other holds the name and runs on.
    QVERIFY(spinUntil(
        [&] { return firstProcess->state() == QProcess::NotRunning || secondProcess->state() == QProcess::NotRunning; },
        startLimit));
    QProcess *quit = firstProcess->state() == QProcess::NotRunning ? firstProcess : secondProcess;
    QProcess *kept = quit == firstProcess ? secondProcess : firstProcess;
    QCOMPARE(quit->exitStatus(), QProcess::NormalExit);
    QCOMPARE(quit->exitCode(), 0);
    QCOMPARE(nameOwner(), kept->processId());
    QVERIFY(!spinUntil([&] { return kept->state() == QProcess::NotRunning; }, std::chrono::seconds(2)));

    // A later start, as from the desktop's launcher, does the same.
    auto later = startApplication();
    QVERIFY(later->waitForStarted());
    QVERIFY(spinUntil([&] { return later->state() == QProcess::NotRunning; }, startLimit));
    QCOMPARE(later->exitStatus(), QProcess::NormalExit);
    QCOMPARE(later->exitCode(), 0);
    QCOMPARE(kept->state(), QProcess::Running);
    QCOMPARE(nameOwner(), kept->processId());
}

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"
