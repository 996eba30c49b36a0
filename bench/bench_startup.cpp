// Cold start of the application to its first frame, beside anchors doing the same work: a bare Qt
// Quick window of the same size without a web view against the application's welcome screen (a
// fresh profile: no web view either), and a bare window with a web view against the application
// opened on a chat in preview mode, whose transcript is a web view; those two also to the first
// frame after the page loaded. Each run is a new process, and the subjects take turns. Run it on a
// display, e.g.
//   scripts/test-env build/test/bench/bench_startup
#include "BareWindow.h"
#include "model/AppModel.h"
#include "model/ServerWorkspace.h"
#include "shell/VoderiApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QQuickItem>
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

// One start: the application as main() builds it, ended at its first frame; with `chat`, opened
// on a preview bot's chat before that frame and ended when its transcript page has shown.
int startOnce(int argc, char **argv, bool chat)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QtWebEngineQuick::initialize();
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(u"Vellastrom"_s);
    QQuickStyle::setStyle(u"Fusion"_s);
    VoderiApp app;
    app.start();
    QQuickWindow *window = app.mainWindow();
    if (!window)
        return 1;
    if (chat) {
        app.model().enterPreview();
        const ServerWorkspace *server = app.model().currentServer();
        if (!server || server->profiles().isEmpty())
            return 1;
        app.model().openBotChat(server->profiles().first().id);
    }
    awaitFrame(window);
    printMicroseconds("first-frame", sinceMain);
    if (chat) {
        QObject *web = nullptr;
        spinWhile([&] { return !(web = findNamed(window->contentItem(), u"chat.transcript.web"_s)); });
        awaitPageShown(window, web);
        printMicroseconds("page-shown", sinceMain);
    }
    return 0;
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// A moment of a start, from spawning the process and from its main, in microseconds.
struct Moment
{
    double sinceSpawn = 0;
    double sinceMain = 0;
};

// The moments a child reports ("first-frame", "page-shown"), each timed from the spawn as its line
// arrives.
std::optional<QHash<QByteArray, Moment>> startChild(const char *program, const QStringList &arguments, int expected)
{
    QProcess child;
    QElapsedTimer timer;
    timer.start();
    child.start(QString::fromLocal8Bit(program), arguments);
    if (!child.waitForStarted(10'000))
        return std::nullopt;
    QHash<QByteArray, Moment> moments;
    QByteArray output;
    while (moments.size() < expected && child.waitForReadyRead(30'000)) {
        output += child.readAllStandardOutput();
        const double now = double(timer.nsecsElapsed()) / 1000.0;
        for (qsizetype end = output.indexOf('\n'); end >= 0; end = output.indexOf('\n')) {
            const QList<QByteArray> words = output.left(end).split(' ');
            output.remove(0, end + 1);
            if (words.size() == 2)
                moments.insert(words[0], Moment{now, words[1].toDouble()});
        }
    }
    child.kill();
    child.waitForFinished(10'000);
    if (moments.size() < expected) {
        std::fprintf(stderr, "bench_startup: %s did not finish (%s)\n", qPrintable(arguments.join(u' ')),
            child.readAllStandardError().constData());
        return std::nullopt;
    }
    return moments;
}

struct Subject
{
    const char *name;
    QStringList arguments;
    QList<QByteArray> moments;
    QHash<QByteArray, std::vector<double>> sinceSpawn;
    QHash<QByteArray, std::vector<double>> sinceMain;
};

void printRatio(const Subject &ours, const Subject &anchor, const QByteArray &moment)
{
    std::printf("  ratio to the anchor, %s: %.2f (from spawn), %.2f (from main)\n", moment.constData(),
        median(ours.sinceSpawn[moment]) / median(anchor.sinceSpawn[moment]),
        median(ours.sinceMain[moment]) / median(anchor.sinceMain[moment]));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--once") == 0)
        return startOnce(argc, argv, false);
    if (argc > 1 && qstrcmp(argv[1], "--once-chat") == 0)
        return startOnce(argc, argv, true);
    if (argc > 2 && qstrcmp(argv[1], "--bare-window") == 0)
        return runBareWindow(argc, argv, qstrcmp(argv[2], "web") == 0, 0);

    Subject subjects[] = {
        {"Vellastrom, welcome screen", {u"--once"_s}, {"first-frame"}, {}, {}},
        {"bare Qt Quick window", {u"--bare-window"_s, u"plain"_s}, {"first-frame"}, {}, {}},
        {"Vellastrom, a preview chat", {u"--once-chat"_s}, {"first-frame", "page-shown"}, {}, {}},
        {"bare Qt Quick window with a web view", {u"--bare-window"_s, u"web"_s}, {"first-frame", "page-shown"}, {}, {}},
    };
    for (int run = 0; run < runs; ++run) {
        for (Subject &subject : subjects) {
            const auto moments = startChild(argv[0], subject.arguments, int(subject.moments.size()));
            if (!moments)
                return 1;
            for (const QByteArray &moment : std::as_const(subject.moments)) {
                subject.sinceSpawn[moment].push_back(moments->value(moment).sinceSpawn);
                subject.sinceMain[moment].push_back(moments->value(moment).sinceMain);
            }
        }
    }
    std::printf("cold start, %d runs each, window %d x %d; medians\n", runs, mainWindowWidth, mainWindowHeight);
    std::printf("%-52s %16s %16s\n", "", "from spawn (ms)", "from main (ms)");
    for (const Subject &subject : subjects) {
        for (const QByteArray &moment : std::as_const(subject.moments)) {
            const QByteArray label = QByteArray(subject.name) + ": " + moment;
            std::printf("%-52s %16.1f %16.1f\n", label.constData(), median(subject.sinceSpawn[moment]) / 1000.0,
                median(subject.sinceMain[moment]) / 1000.0);
        }
    }
    std::printf("without a web view (welcome screen against the bare window)\n");
    printRatio(subjects[0], subjects[1], "first-frame");
    std::printf("with a web view (a chat against the bare window with a web view)\n");
    printRatio(subjects[2], subjects[3], "first-frame");
    printRatio(subjects[2], subjects[3], "page-shown");
    return 0;
}
