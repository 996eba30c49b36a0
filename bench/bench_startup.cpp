// Cold start of the application to the first frame of its main window (the welcome screen on a
// fresh profile): each run is a new process. Run it on a display, e.g.
//   scripts/test-env build/test/bench/bench_startup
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

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--once") == 0)
        return startOnce(argc, argv);

    std::vector<double> processTimes;
    std::vector<double> inProcessTimes;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        QElapsedTimer timer;
        timer.start();
        child.start(QString::fromLocal8Bit(argv[0]), {u"--once"_s});
        if (!child.waitForStarted(10'000)) {
            std::fprintf(stderr, "bench_startup: cannot start %s\n", argv[0]);
            return 1;
        }
        QByteArray output;
        while (!output.contains('\n') && child.waitForReadyRead(30'000))
            output += child.readAllStandardOutput();
        const double sinceSpawn = double(timer.nsecsElapsed()) / 1000.0;
        child.waitForFinished(10'000);
        if (!output.startsWith("first-frame ")) {
            std::fprintf(stderr, "bench_startup: no frame (%s)\n", child.readAllStandardError().constData());
            return 1;
        }
        processTimes.push_back(sinceSpawn);
        inProcessTimes.push_back(output.split('\n').first().mid(12).toDouble());
    }
    std::printf("%-48s %12.1f ms\n", "cold start to first frame (process spawn)", median(processTimes) / 1000.0);
    std::printf("%-48s %12.1f ms\n", "cold start to first frame (from main)", median(inProcessTimes) / 1000.0);
    return 0;
}
