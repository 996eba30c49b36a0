// Cold start of the application to its first frame, beside anchors doing the same work in the same
// kind of window (an ApplicationWindow of Qt Quick Controls in the Fusion style with a menu bar and
// a list, of the same size): the anchor without a web view against the application's welcome
// screen (a fresh profile: no web view either), and the anchor with a web view against the
// application opened on a chat in preview mode, whose transcript is a web view; those two also to
// the first frame after the page loaded. Each run is a new process, and the subjects take turns;
// the ratios are taken run by run, in wall time from the spawn and from main, and in the processor
// time of the process's threads (what a shared machine's load changes least). --smoke runs each
// once. Run it on a display, e.g.
//   scripts/test-env build/test/bench/bench_startup
#include "BareWindow.h"
#include "Smoke.h"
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
#include <array>
#include <cstdio>
#include <optional>
#include <tuple>
#include <vector>

Q_IMPORT_QML_PLUGIN(VellastromPlugin)

using namespace Qt::StringLiterals;

namespace {

// One start: the application as main() builds it, ended at its first frame; with `chat`, opened
// on a preview bot's chat before that frame and ended when its transcript page has shown. With
// `settle`, it stays up a while longer (see settleTime).
int startOnce(int argc, char **argv, bool chat, bool settle)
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
    if (settle)
        idleFor(settleTime);
    return 0;
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// A moment of a start in microseconds: from spawning the process, from its main, and the processor
// time of its threads until then.
struct Moment
{
    double sinceSpawn = 0;
    double sinceMain = 0;
    double processor = 0;
};

// The moments a child reports ("first-frame", "page-shown"), each timed from the spawn as its line
// arrives. A child told to settle is let end by itself.
std::optional<QHash<QByteArray, Moment>> startChild(
    const char *program, const QStringList &arguments, int expected, bool settle)
{
    QProcess child;
    QElapsedTimer timer;
    timer.start();
    child.start(QString::fromLocal8Bit(program), settle ? arguments + QStringList{u"--settle"_s} : arguments);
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
            if (words.size() == 3)
                moments.insert(words[0], Moment{now, words[1].toDouble(), words[2].toDouble()});
        }
    }
    if (!settle || !child.waitForFinished(settleTime + 30'000))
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
    // By moment, the starts of every run.
    QHash<QByteArray, std::vector<Moment>> starts;
};

constexpr std::array<std::pair<const char *, double Moment::*>, 3> clocks{
    {{"from spawn", &Moment::sinceSpawn}, {"from main", &Moment::sinceMain}, {"processor", &Moment::processor}}};

// The ratios of the runs, each start of ours against the anchor's start in the same run.
void printRatio(const Subject &ours, const Subject &anchor, const QByteArray &moment)
{
    for (const auto &[name, clock] : clocks) {
        std::vector<double> ratios;
        const std::vector<Moment> &ourStarts = ours.starts[moment];
        const std::vector<Moment> &anchorStarts = anchor.starts[moment];
        for (size_t run = 0; run < ourStarts.size(); ++run)
            ratios.push_back(ourStarts[run].*clock / (anchorStarts[run].*clock));
        std::sort(ratios.begin(), ratios.end());
        std::printf("  ratio to the anchor, %s, %s: min %.2f, median %.2f, max %.2f\n", moment.constData(), name,
            ratios.front(), ratios[ratios.size() / 2], ratios.back());
    }
}

} // namespace

int main(int argc, char **argv)
{
    const bool settle = qstrcmp(argv[argc - 1], "--settle") == 0;
    if (argc > 1 && qstrcmp(argv[1], "--once") == 0)
        return startOnce(argc, argv, false, settle);
    if (argc > 1 && qstrcmp(argv[1], "--once-chat") == 0)
        return startOnce(argc, argv, true, settle);
    if (argc > 2 && qstrcmp(argv[1], "--bare-window") == 0)
        return runBareWindow(argc, argv, qstrcmp(argv[2], "web") == 0, 0, true, settle ? settleTime : 0);
    const bool smoke = smokeRun(argc, argv);
    const int runs = smoke ? 1 : 10;

    Subject subjects[] = {
        {"Vellastrom, welcome screen", {u"--once"_s}, {"first-frame"}, {}},
        {"anchor: Controls window with a list", {u"--bare-window"_s, u"plain"_s}, {"first-frame"}, {}},
        {"Vellastrom, a preview chat", {u"--once-chat"_s}, {"first-frame", "page-shown"}, {}},
        {"anchor: Controls window, list and web view", {u"--bare-window"_s, u"web"_s}, {"first-frame", "page-shown"},
            {}},
    };
    // A first round, not counted, fills the caches that every start after the first finds filled
    // (the graphics driver's compiled shaders, Qt's pipeline cache); its starts settle before they
    // end, but in a brief run, whose figures mean nothing.
    for (int run = -1; run < runs; ++run) {
        for (Subject &subject : subjects) {
            const auto moments = startChild(argv[0], subject.arguments, int(subject.moments.size()), run < 0 && !smoke);
            if (!moments)
                return 1;
            for (const QByteArray &moment : std::as_const(subject.moments)) {
                if (run >= 0)
                    subject.starts[moment].push_back(moments->value(moment));
            }
        }
    }
    std::printf("cold start, %d runs each, window %d x %d; medians, ms\n", runs, mainWindowWidth, mainWindowHeight);
    std::printf("%-56s %12s %12s %12s\n", "", clocks[0].first, clocks[1].first, clocks[2].first);
    for (const Subject &subject : subjects) {
        for (const QByteArray &moment : std::as_const(subject.moments)) {
            const QByteArray label = QByteArray(subject.name) + ": " + moment;
            std::printf("%-56s", label.constData());
            for (const auto &[name, clock] : clocks) {
                std::vector<double> times;
                for (const Moment &start : subject.starts[moment])
                    times.push_back(start.*clock / 1000.0);
                std::printf(" %12.1f", median(times));
            }
            std::printf("\n");
        }
    }
    std::printf("without a web view (welcome screen against the anchor)\n");
    printRatio(subjects[0], subjects[1], "first-frame");
    std::printf("with a web view (a chat against the anchor with a web view)\n");
    printRatio(subjects[2], subjects[3], "first-frame");
    printRatio(subjects[2], subjects[3], "page-shown");
    return 0;
}
