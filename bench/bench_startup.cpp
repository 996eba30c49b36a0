// Cold start of the application to the first frame of its main window (the welcome screen on a
// fresh profile), beside the anchors: a bare Qt Quick window without and with a web view. Each run
// is a new process, and the three take turns. Run it on a display, e.g.
//   scripts/test-env build/test/bench/bench_startup
#include "BareWindow.h"
#include "shell/VoderiApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

Q_IMPORT_QML_PLUGIN(VellastromPlugin)

using namespace Qt::StringLiterals;

namespace {

constexpr int runs = 10;

// One start: the application as main() builds it, ended at its first frame.
int startOnce(int argc, char **argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QtWebEngineQuick::initialize();
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(u"Vellastrom"_s);
    QQuickStyle::setStyle(u"Fusion"_s);
    VoderiApp app;
    app.start();
    if (!app.mainWindow())
        return 1;
    QObject::connect(
        app.mainWindow(), &QQuickWindow::frameSwapped, &application,
        [&] {
            std::printf("first-frame %lld\n", static_cast<long long>(sinceMain.nsecsElapsed() / 1000));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        },
        Qt::SingleShotConnection);
    return QGuiApplication::exec();
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Times from spawning the process and from its main to its first frame, in microseconds.
struct Start
{
    double sinceSpawn = 0;
    double sinceMain = 0;
};

std::optional<Start> startChild(const char *program, const QStringList &arguments)
{
    QProcess child;
    QElapsedTimer timer;
    timer.start();
    child.start(QString::fromLocal8Bit(program), arguments);
    if (!child.waitForStarted(10'000))
        return std::nullopt;
    QByteArray output;
    while (!output.contains('\n') && child.waitForReadyRead(30'000))
        output += child.readAllStandardOutput();
    const double sinceSpawn = double(timer.nsecsElapsed()) / 1000.0;
    child.kill();
    child.waitForFinished(10'000);
    if (!output.startsWith("first-frame ")) {
        std::fprintf(stderr, "bench_startup: no frame (%s)\n", child.readAllStandardError().constData());
        return std::nullopt;
    }
    return Start{sinceSpawn, output.split('\n').first().mid(12).toDouble()};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--once") == 0)
        return startOnce(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--bare-window") == 0)
        return runBareWindow(argc, argv, qstrcmp(argv[2], "web") == 0, 0);

    struct Subject
    {
        const char *name;
        QStringList arguments;
        std::vector<double> sinceSpawn;
        std::vector<double> sinceMain;
    };
    Subject subjects[]
        = {{"Vellastrom", {u"--once"_s}, {}, {}}, {"bare Qt Quick window", {u"--bare-window"_s, u"plain"_s}, {}, {}},
            {"bare Qt Quick window with a web view", {u"--bare-window"_s, u"web"_s}, {}, {}}};
    for (int run = 0; run < runs; ++run) {
        for (Subject &subject : subjects) {
            const std::optional<Start> start = startChild(argv[0], subject.arguments);
            if (!start)
                return 1;
            subject.sinceSpawn.push_back(start->sinceSpawn);
            subject.sinceMain.push_back(start->sinceMain);
        }
    }
    std::printf("%-40s %22s %22s\n", "cold start to first frame", "from spawn (ms)", "from main (ms)");
    for (const Subject &subject : subjects) {
        std::printf("%-40s %22.1f %22.1f\n", subject.name, median(subject.sinceSpawn) / 1000.0,
            median(subject.sinceMain) / 1000.0);
    }
    for (const Subject *anchor : {&subjects[1], &subjects[2]}) {
        std::printf("ratio Vellastrom / %s: %.2f (from spawn), %.2f (from main)\n", anchor->name,
            median(subjects[0].sinceSpawn) / median(anchor->sinceSpawn),
            median(subjects[0].sinceMain) / median(anchor->sinceMain));
    }
    return 0;
}
