// On a Wayland desktop the application runs on Qt's Wayland platform, where an activation token
// can bring its window forward (through XWayland it cannot): the built application runs under a
// headless Wayland compositor (sway, which speaks xdg-activation-v1), another start of it hands
// over the token it was given, and the running one's window asks the compositor to activate it
// with exactly that token.
#include "PrivateSessionBus.h"
#include "RunTask.h"

#include "service/ApplicationBus.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr auto startLimit = std::chrono::seconds(60);
const QString token = u"activation-token-7c2e"_s;

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

class WaylandActivationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void anActivationTokenReachesTheCompositor();

private:
    QProcessEnvironment applicationEnvironment() const;

    PrivateSessionBus m_bus;
    QTemporaryDir m_folder;
    QProcess m_compositor;
    QString m_display;
};

void WaylandActivationTest::initTestCase()
{
    const QString sway = QStandardPaths::findExecutable(u"sway"_s);
    if (sway.isEmpty())
        QSKIP("No headless Wayland compositor with xdg-activation-v1 (sway) is installed");
    QVERIFY2(QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + u"/platforms/libqwayland-generic.so"_s),
        "Qt's Wayland platform plugin (qt6-wayland) is not installed");
    QVERIFY(m_bus.start());
    QVERIFY(m_folder.isValid());
    const QDir root(m_folder.path());
    QVERIFY(root.mkpath(u"compositor"_s) && root.mkpath(u"application"_s) && root.mkpath(u"home"_s));
    const QString runtime = root.filePath(u"compositor"_s);
    const QString config = root.filePath(u"sway.config"_s);
    QFile empty(config);
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(
        QFile::setPermissions(root.filePath(u"application"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"WAYLAND_DISPLAY"_s);
    environment.remove(u"DISPLAY"_s);
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    environment.insert(u"HOME"_s, m_folder.path());
    environment.insert(u"WLR_BACKENDS"_s, u"headless"_s);
    environment.insert(u"WLR_LIBINPUT_NO_DEVICES"_s, u"1"_s);
    environment.insert(u"WLR_RENDERER"_s, u"pixman"_s);
    m_compositor.setProcessEnvironment(environment);
    m_compositor.setProcessChannelMode(QProcess::MergedChannels);
    if (::getuid() == 0) {
        // sway refuses to run as root: it runs as nobody, in a runtime folder of nobody's.
        const passwd *nobody = ::getpwnam("nobody");
        QVERIFY(nobody);
        QVERIFY(QFile::setPermissions(m_folder.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
        QVERIFY(::chown(QFile::encodeName(runtime).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
        QVERIFY(::chown(QFile::encodeName(config).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
        m_compositor.start(u"setpriv"_s,
            {u"--reuid=%1"_s.arg(nobody->pw_uid), u"--regid=%1"_s.arg(nobody->pw_gid), u"--clear-groups"_s, sway,
                u"-c"_s, config});
    } else {
        m_compositor.start(sway, {u"-c"_s, config});
    }
    m_display = QDir(runtime).filePath(u"wayland-1"_s);
    QVERIFY2(spinUntil([&] { return QFile::exists(m_display) || m_compositor.state() == QProcess::NotRunning; },
                 std::chrono::seconds(20))
            && QFile::exists(m_display),
        m_compositor.readAll().constData());
}

void WaylandActivationTest::cleanupTestCase()
{
    stop(m_compositor);
}

QProcessEnvironment WaylandActivationTest::applicationEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QDir root(m_folder.path());
    for (const QString &folder : {u"XDG_CONFIG_HOME"_s, u"XDG_DATA_HOME"_s, u"XDG_CACHE_HOME"_s})
        environment.insert(folder, root.filePath(u"home/"_s + folder));
    environment.insert(u"HOME"_s, root.filePath(u"home"_s));
    environment.insert(u"XDG_RUNTIME_DIR"_s, root.filePath(u"application"_s));
    environment.insert(u"WAYLAND_DISPLAY"_s, m_display);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"wayland"_s);
    environment.remove(QString::fromLatin1(ApplicationBus::activationTokenVariable));
    // What the application leaves at exit is not this test's concern.
    environment.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0:abort_on_error=1"_s);
    return environment;
}

void WaylandActivationTest::anActivationTokenReachesTheCompositor()
{
    // The running application, its Wayland requests written out.
    QProcess running;
    QProcessEnvironment environment = applicationEnvironment();
    environment.insert(u"WAYLAND_DEBUG"_s, u"client"_s);
    running.setProcessEnvironment(environment);
    running.setProcessChannelMode(QProcess::MergedChannels);
    running.start(QStringLiteral(VELLASTROM_PATH), {});
    QByteArray requests;
    const auto read = [&] {
        requests += running.readAll();
        return running.state() != QProcess::NotRunning;
    };
    // Its window is on the compositor (which offers xdg-activation-v1), and the name is its.
    QVERIFY(spinUntil(
        [&] {
            return !read()
                || (requests.contains("xdg_toplevel@")
                    && m_bus.connect(u"check"_s)
                           .interface()
                           ->isServiceRegistered(QString::fromLatin1(ApplicationBus::name)));
        },
        startLimit));
    QVERIFY2(running.state() == QProcess::Running, requests.right(4000).constData());
    QVERIFY(requests.contains("\"xdg_activation_v1\""));

    // Another start, given a token as a launcher or a notification server gives one.
    QProcess later;
    environment = applicationEnvironment();
    environment.insert(QString::fromLatin1(ApplicationBus::activationTokenVariable), token);
    later.setProcessEnvironment(environment);
    later.setProcessChannelMode(QProcess::ForwardedChannels);
    later.start(QStringLiteral(VELLASTROM_PATH), {});
    QVERIFY(spinUntil([&] { return later.state() == QProcess::NotRunning; }, startLimit));
    QCOMPARE(later.exitCode(), 0);

    // "xdg_activation_v1@N.activate("<token>", wl_surface@M)" in the requests written out.
    const QByteArray activation = ".activate(\"" + token.toUtf8() + "\", wl_surface@";
    QVERIFY2(spinUntil([&] { return !read() || requests.contains(activation); }), requests.right(4000).constData());
    stop(running);
    QDBusConnection::disconnectFromBus(u"check"_s);
}

QTEST_GUILESS_MAIN(WaylandActivationTest)
#include "tst_waylandactivation.moc"
