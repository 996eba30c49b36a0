// The Tasks tab on a board of 500 tasks in 8 lanes, drawn by Qt Quick's software renderer. As in
// the application, the window is there and has drawn in full before the user opens the Tasks tab;
// from that click on it measures the time until the board has drawn all its lanes, the time the
// pane takes to build, the longest the GUI thread was held after that (every frame waits for it),
// the longest single step it ran (steps run back to back hold it as one) and the longest frame,
// then the same while the board is polled (one task changes between polls, so every poll brings a
// new snapshot), and the memory the board takes. The window's own creation is a line of its own.
// The simulator answers from a thread of its own, so the GUI thread does only the application's
// work. --smoke runs a board of 40 tasks and 3 polls. Run it on a display, e.g.
//   scripts/test-env build/test/bench/bench_kanban_board
#include "BareWindow.h"
#include "FrameWatch.h"
#include "QuickTestSupport.h"
#include "SavedServerApp.h"
#include "SimThread.h"
#include "Smoke.h"
#include "StallWatch.h"
#include "StepWatch.h"
#include "kanban/KanbanWorkspace.h"
#include "kanbanscreens/KanbanCardListModel.h"
#include "kanbanscreens/KanbanLaneListModel.h"
#include "kanbanscreens/KanbanTasksScreen.h"
#include "model/ServerWorkspace.h"
#include "support/ImageFormats.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QStringList statuses{
    u"triage"_s, u"todo"_s, u"scheduled"_s, u"ready"_s, u"running"_s, u"blocked"_s, u"review"_s, u"done"_s};

const char *const hostQml = R"(
import QtQuick
import Vellastrom

AppWindow {
    id: window
    required property AppModel appModel
    property bool showsTasks: false
    // The application's window has drawn in full many times before a tab is chosen, and the
    // first full drawings of a window on the software renderer are far slower than the rest.
    property int fullDrawings: 0
    Rectangle {
        anchors.fill: parent
        color: window.fullDrawings % 2 === 0 ? "#ffffff" : "#f4f4f4"
    }
    // Its sidebar and toolbar show texts and symbols: the first of each in a process sets up the
    // fonts and the symbol images, which no tab pays for in the application.
    Row {
        PlainLabel { plainText: "Bench" }
        SymbolIcon { name: "plus" }
    }
    width: 1280
    height: 800
    visible: true
    // As in the workspace, the Tasks pane is built when its tab is chosen.
    Loader {
        anchors.fill: parent
        sourceComponent: window.showsTasks ? tasks : null
    }
    Component {
        id: tasks
        KanbanTasksView {
            model: window.appModel
            server: window.appModel.currentServer
        }
    }
}
)";

// Whether every lane of the board lists all its cards, and the cards it has built show their texts.
bool boardBuilt()
{
    const auto *screen = qobject_cast<KanbanTasksScreen *>(QuickTestSupport::findObject(u"kanban.screen"_s));
    if (!screen || screen->lanes()->values().isEmpty())
        return false;
    for (const KanbanLane &lane : screen->lanes()->values()) {
        const QQuickItem *list = QuickTestSupport::findItem(u"kanban.lane."_s + lane.id + u".cards"_s);
        if (!list || list->property("count").toInt() != lane.cards->rowCount())
            return false;
        const auto *cards = list->property("contentItem").value<QQuickItem *>();
        for (const QQuickItem *card : cards->childItems()) {
            if (card->objectName().startsWith(u"kanban.task."_s)
                && !card->findChild<QQuickItem *>(card->objectName() + u".texts"_s))
                return false;
        }
    }
    return true;
}

// One board of tasks spread over the standard workflow's 8 lanes.
JSONValue seed(int taskCount)
{
    JSONArray tasks;
    const QStringList bots{u"coder"_s, u"writer"_s, u"default"_s};
    for (int i = 0; i < taskCount; ++i) {
        JSONObject task{{u"id"_s, u"t%1"_s.arg(i)},
            {u"title"_s, u"Task %1: check the release build on the staging copy"_s.arg(i)},
            {u"body"_s,
                u"Run the migration, compare the row counts with production and write down what differs. "
                "Then roll back and run it once more."_s},
            {u"status"_s, statuses[i % statuses.size()]}, {u"priority"_s, i % 4}, {u"comment_count"_s, i % 3}};
        if (i % 5 != 0)
            task.insert(u"assignee"_s, bots[i % bots.size()]);
        if (i % 7 == 0)
            task.insert(u"progress"_s, JSONObject{{u"done"_s, 1}, {u"total"_s, 4}});
        tasks.append(task);
    }
    return JSONObject{{u"users"_s, JSONArray{}}, {u"tokens"_s, JSONArray{u"bench-token"_s}},
        {u"profiles"_s, JSONArray{JSONObject{{u"name"_s, u"coder"_s}}, JSONObject{{u"name"_s, u"writer"_s}}}},
        {u"kanban"_s,
            JSONObject{{u"boards"_s,
                JSONArray{JSONObject{{u"slug"_s, u"big"_s}, {u"name"_s, u"Big board"_s}, {u"tasks"_s, tasks}}}}}}};
}

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    StepWatchApplication application(argc, argv);
    QQuickStyle::setStyle(u"Fusion"_s);
    // As the application does at start.
    findImageFormatsOnWorker();
    const bool smoke = smokeRun(argc, argv);
    const int taskCount = smoke ? 40 : 500;
    const int pollCount = smoke ? 3 : 20;

    SimThread sim(SimData::fromSeed(seed(taskCount)));
    const QString listenError
        = sim.with([](SimServer &server) { return server.listen() ? QString() : server.listenError(); });
    if (!listenError.isEmpty()) {
        std::fprintf(stderr, "bench_kanban_board: %s\n", qPrintable(listenError));
        return 1;
    }
    SavedServerApp app(sim.with([](SimServer &server) { return server.baseUrl(); }), u"bench-token"_s);
    AppModel &model = *app.model;
    const std::shared_ptr<TestClock> &clock = app.clock;
    ServerWorkspace *server = model.currentServer();
    runTask(server->refreshProfiles(false, CancellationToken()));
    KanbanWorkspace *store = server->kanban();

    const long before = residentKilobytes();
    QQmlEngine engine;
    QuickTestSupport::prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData(hostQml, QUrl(u"qrc:/bench/host.qml"_s));
    QElapsedTimer creating;
    creating.start();
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(
        component.createWithInitialProperties({{u"appModel"_s, QVariant::fromValue(&model)}})));
    if (!window) {
        std::fprintf(stderr, "bench_kanban_board: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    const double createMilliseconds = double(creating.nsecsElapsed()) / 1e6;
    // The application's engine builds what views load asynchronously in the window's idle time;
    // this one does the same.
    engine.setIncubationController(window->incubationController());
    bool swapped = false;
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, &application, [&] { swapped = true; });
    // The board is read only while its window is active.
    window->requestActivate();
    if (!spinUntil([&] { return swapped && window->isActive(); }, std::chrono::seconds(30))) {
        std::fprintf(stderr, "bench_kanban_board: the window did not show\n");
        return 1;
    }
    for (int drawing = 1; drawing <= 4; ++drawing) {
        swapped = false;
        window->setProperty("fullDrawings", drawing);
        spinUntil([&] { return swapped; });
    }
    const long windowShown = residentKilobytes();

    // The user opens the Tasks tab.
    FrameWatch frames(window.get());
    StallWatch watch;
    frames.start();
    QElapsedTimer opening;
    opening.start();
    // The pane is built at once, as the workspace's Loader does; its controls follow in the
    // window's idle time (the first time in a process, the slowest).
    application.startSteps();
    window->setProperty("showsTasks", true);
    const double paneMilliseconds = double(opening.nsecsElapsed()) / 1e6;
    watch.start();
    if (!spinUntil([&] { return store->hasSnapshot() && boardBuilt(); }, std::chrono::seconds(30))) {
        std::fprintf(stderr, "bench_kanban_board: the board did not come\n");
        return 1;
    }
    swapped = false;
    spinUntil([&] { return swapped; });
    const double openMilliseconds = double(opening.nsecsElapsed()) / 1e6;
    const double openStall = watch.stop();
    const double openStep = application.stopSteps();
    const double openFrame = frames.longest();
    const int openFrames = frames.frames();
    const long shown = residentKilobytes();

    // Each poll: one task moves on the server, the clock reaches the next poll, and the new
    // snapshot is read and drawn.
    std::vector<double> pollStalls;
    std::vector<double> pollFrames;
    std::vector<double> pollSteps;
    const auto boardReads = [&] {
        return sim.with([](SimServer &server) { return server.requestCount("GET", "/api/plugins/kanban/board"); });
    };
    for (int poll = 0; poll < pollCount; ++poll) {
        sim.with([poll, taskCount](SimServer &server) {
            SimKanbanTask &task = server.data().kanban.boards.first().tasks[poll * 7 % taskCount];
            task.fields.insert(u"status"_s, statuses[(statuses.indexOf(task.status()) + 1) % statuses.size()]);
        });
        const int reads = boardReads();
        spinUntil([&] { return clock->pendingSleepCount() > 0; });
        watch.start();
        frames.start();
        application.startSteps();
        clock->advance(KanbanWorkspace::pollInterval);
        spinUntil([&] { return boardReads() > reads && !store->isRefreshing(); });
        swapped = false;
        spinUntil([&] { return swapped; }, std::chrono::milliseconds(500));
        pollStalls.push_back(watch.stop());
        pollSteps.push_back(application.stopSteps());
        pollFrames.push_back(frames.longest());
    }
    const long afterPolls = residentKilobytes();
    std::sort(pollStalls.begin(), pollStalls.end());
    std::sort(pollFrames.begin(), pollFrames.end());
    std::sort(pollSteps.begin(), pollSteps.end());

    std::printf("%-52s %12d\n", "tasks on the board (8 lanes)", taskCount);
    std::printf("%-52s %12.1f ms\n", "window created (before the Tasks tab is opened)", createMilliseconds);
    std::printf("%-52s %12.1f ms\n", "Tasks tab opened until its board has drawn", openMilliseconds);
    std::printf("%-52s %12.1f ms\n", "Tasks pane built at once (its controls follow)", paneMilliseconds);
    std::printf("%-52s %12.1f ms\n", "longest GUI-thread stall after, until drawn", openStall);
    std::printf("%-52s %12.1f ms\n", "longest single GUI-thread step after, until drawn", openStep);
    std::printf("%-52s %12.1f ms\n", "longest frame while opening", openFrame);
    std::printf("%-52s %12d\n", "frames drawn while opening", openFrames);
    std::printf("%-52s %12d\n", "polls, each with one task moved", pollCount);
    std::printf("%-52s %12.1f ms\n", "longest GUI-thread stall of a poll, median", pollStalls[pollStalls.size() / 2]);
    std::printf("%-52s %12.1f ms\n", "longest GUI-thread stall of a poll, worst", pollStalls.back());
    std::printf(
        "%-52s %12.1f ms\n", "longest single GUI-thread step of a poll, median", pollSteps[pollSteps.size() / 2]);
    std::printf("%-52s %12.1f ms\n", "longest single GUI-thread step of a poll, worst", pollSteps.back());
    std::printf("%-52s %12.1f ms\n", "longest frame of a poll, median", pollFrames[pollFrames.size() / 2]);
    std::printf("%-52s %12.1f ms\n", "longest frame of a poll, worst", pollFrames.back());
    std::printf("%-52s %12.1f MB\n", "memory of the window before the Tasks tab", double(windowShown - before) / 1024);
    std::printf(
        "%-52s %12.1f MB\n", "memory added by the Tasks tab with the board", double(shown - windowShown) / 1024);
    std::printf("%-52s %12.1f MB\n", "memory added by the polls", double(afterPolls - shown) / 1024);
    std::printf("%-52s %12.1f MB\n", "resident memory in all", double(afterPolls) / 1024);
    return 0;
}
