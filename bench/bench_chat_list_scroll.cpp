// The Chats tab's list with 2,000 chats of three bots: the time to build its rows, the frame
// times while it scrolls from top to bottom and back, and the memory the chats and the list
// take. --smoke lists 60 chats. Run it on a display, e.g.
//   scripts/test-env build/test/bench/bench_chat_list_scroll
#include "QuickTestSupport.h"
#include "RunTask.h"
#include "ScriptedKeyring.h"
#include "Smoke.h"
#include "async/Clock.h"
#include "defaults/MemoryUserDefaults.h"
#include "model/AgentWorkspace.h"
#include "model/AppModel.h"
#include "model/ServerWorkspace.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSurfaceFormat>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Fills the preview server of an AppModel with generated chats, shows them in a
// ConversationListPane, then drives the list by writing its contentY, waiting for a drawn frame at
// each step. Control runs straight down main: fillChats hands the sessions to the bots'
// workspaces, the QML window binds to the same model, and scrollTo collects the frame times that
// percentile sums up. Memory figures are differences between readings of residentKilobytes, so the
// order of the readings and of the work between them decides what each figure covers. A missing
// server, window or row ends the run with exit code 1.
constexpr qreal scrollStep = 48;

// appModel is required, so the window can only be created with the initial property that main
// passes. The pane's server is the model's current one, the same that fillChats filled.
const char *const hostQml = R"(
import QtQuick
import Vellastrom

AppWindow {
    id: window
    required property AppModel appModel
    width: 420
    height: 800
    visible: true
    ConversationListPane {
        anchors.fill: parent
        model: window.appModel
        server: window.appModel.currentServer
    }
}
)";

// Resident memory of this process in kB.
long residentKilobytes()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as "VmRSS:   51200 kB" loses its six-character label, then its padding, and
        // the first word left is 51200. Without such a line, or when the file does not open, the
        // result is 0.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// Chats spread over the bots, a new one every 10 minutes, each with a two-line preview.
void fillChats(ServerWorkspace &server, int chatCount)
{
    // There must be at least one bot, since its number is the divisor below; main checks this
    // first.
    const QList<AgentWorkspace *> bots = server.orderedWorkspaces();
    QList<QList<VoderiSession>> sessions(bots.size());
    const QDateTime newest = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < chatCount; ++i) {
        VoderiSession session;
        session.id = u"chat-%1"_s.arg(i);
        session.title = u"Conversation number %1 about the release plan"_s.arg(i);
        session.preview = u"Chat %1: the migration takes about four minutes on the staging copy; the rollback "
                          "is the same script with --down, which I tested twice."_s.arg(i);
        session.updatedAt = newest.addSecs(-600 * i);
        session.messageCount = 12;
        // With three bots, chats 0, 3, 6 go to the first and 1, 4, 7 to the second, so each bot's
        // list stays newest first.
        sessions[i % bots.size()].append(session);
    }
    for (qsizetype bot = 0; bot < bots.size(); ++bot)
        bots[bot]->setSessions(sessions[bot]);
}

// Sorts its own copy and picks one sample without interpolating: of 200 samples, 0.5 takes index
// 100, and 1.0 gives 200, which is clamped to 199, the largest. There must be at least one sample.
double percentile(std::vector<double> samples, double fraction)
{
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(fraction * double(samples.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    // Frames as fast as they can be drawn, not paced by the display.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);
    // Has to come before the window is created, because a window takes over the default format at
    // that moment.
    QSurfaceFormat::setDefaultFormat(format);
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(u"Fusion"_s);
    const int chatCount = smokeRun(argc, argv) ? 60 : 2000;
    AppModel model(
        std::make_shared<MemoryUserDefaults>(), CredentialStore(std::make_shared<ScriptedKeyring>()), Clock::system());
    runTask(model.loaded());
    model.enterPreview();
    ServerWorkspace *server = model.currentServer();
    if (!server || server->orderedWorkspaces().isEmpty()) {
        std::fprintf(stderr, "bench_chat_list_scroll: no sample server\n");
        return 1;
    }
    const long beforeChats = residentKilobytes();
    fillChats(*server, chatCount);
    // Read before the QML engine exists, so the engine's memory counts towards the window and not
    // the chats.
    const long withChats = residentKilobytes();

    QQmlEngine engine;
    QuickTestSupport::prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData(hostQml, QUrl(u"qrc:/bench/host.qml"_s));
    QElapsedTimer building;
    building.start();
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(
        component.createWithInitialProperties({{u"appModel"_s, QVariant::fromValue(&model)}})));
    if (!window) {
        std::fprintf(stderr, "bench_chat_list_scroll: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickItem *rows = QuickTestSupport::findItem(u"chats.rows"_s);
    if (!spinUntil([&] { return rows->property("count").toInt() == chatCount; })) {
        std::fprintf(stderr, "bench_chat_list_scroll: the rows did not come\n");
        return 1;
    }
    const double buildMilliseconds = double(building.nsecsElapsed()) / 1e6;

    // One frame per step: move the list, then wait for the frame that shows it.
    std::vector<double> frames;
    QElapsedTimer frame;
    bool swapped = false;
    // With the application as context, a signal from a render thread is queued to the GUI thread,
    // which alone touches the flag and is woken from its wait.
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, &application, [&] { swapped = true; });
    const auto scrollTo = [&](qreal y) {
        swapped = false;
        frame.start();
        rows->setProperty("contentY", y);
        // Asks for a frame even when contentY keeps its value, as in scrollTo(0) on a list already
        // at the top; otherwise the wait below might not end.
        window->update();
        while (!swapped)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        frames.push_back(double(frame.nsecsElapsed()) / 1e6);
    };
    scrollTo(0);
    // The first frame only warms up the list and is not counted, but it is on screen before the
    // next memory reading.
    frames.clear();
    const long shown = residentKilobytes();
    // The largest contentY that still fills the view. With a bottom of 1,000, the way down stops
    // at 960 and the way up runs from 1,000 to 40, 21 frames each.
    const qreal bottom = rows->property("contentHeight").toReal() - rows->height();
    for (qreal y = 0; y <= bottom; y += scrollStep)
        scrollTo(y);
    for (qreal y = bottom; y >= 0; y -= scrollStep)
        scrollTo(y);
    const long afterScrolling = residentKilobytes();

    std::printf("%-48s %12d\n", "chats", chatCount);
    std::printf("%-48s %12.1f ms\n", "list built and first shown", buildMilliseconds);
    // The 48 is written into the label, so it has to change together with scrollStep.
    std::printf("%-48s %12zu\n", "frames scrolled (48 px each)", frames.size());
    std::printf("%-48s %12.2f ms\n", "frame time, median", percentile(frames, 0.5));
    std::printf("%-48s %12.2f ms\n", "frame time, 95th percentile", percentile(frames, 0.95));
    std::printf("%-48s %12.2f ms\n", "frame time, worst", percentile(frames, 1.0));
    std::printf("%-48s %12.1f MB\n", "memory of the chats in the model", double(withChats - beforeChats) / 1024);
    std::printf("%-48s %12.1f MB\n", "memory of the window with the list shown", double(shown - withChats) / 1024);
    std::printf("%-48s %12.1f MB\n", "memory added by scrolling it all", double(afterScrolling - shown) / 1024);
    std::printf("%-48s %12.1f MB\n", "resident memory in all", double(afterScrolling) / 1024);
    return 0;
}
