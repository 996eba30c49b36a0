// The Tasks tab on a board of 500 tasks in 8 lanes, drawn by Qt Quick's software renderer: the
// time until the board shows, the longest the GUI thread was held (every frame waits for it)
// while the board opens and while it is polled (one task changes between polls, so every poll
// brings a new snapshot), and the memory the board takes. Run it on a display, e.g.
//   scripts/test-env build/test/bench/bench_kanban_board
#include "BareWindow.h"
#include "QuickTestSupport.h"
#include "SavedServerApp.h"
#include "SimServer.h"
#include "StallWatch.h"
#include "kanban/KanbanWorkspace.h"
#include "model/ServerWorkspace.h"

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

constexpr int taskCount = 500;
constexpr int pollCount = 20;
const QStringList statuses{
    u"triage"_s, u"todo"_s, u"scheduled"_s, u"ready"_s, u"running"_s, u"blocked"_s, u"review"_s, u"done"_s};

const char *const hostQml = R"(
import QtQuick
import Vellastrom

AppWindow {
    id: window
    required property AppModel appModel
    width: 1280
    height: 800
    visible: true
    KanbanTasksView {
        anchors.fill: parent
        model: window.appModel
        server: window.appModel.currentServer
    }
}
)";

// One board of 500 tasks spread over the standard workflow's 8 lanes.
JSONValue seed()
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
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(u"Fusion"_s);

    SimServer sim(SimData::fromSeed(seed()));
    if (!sim.listen()) {
        std::fprintf(stderr, "bench_kanban_board: %s\n", qPrintable(sim.listenError()));
        return 1;
    }
    SavedServerApp app(sim, u"bench-token"_s);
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
    StallWatch watch;
    watch.start();
    QElapsedTimer opening;
    opening.start();
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(
        component.createWithInitialProperties({{u"appModel"_s, QVariant::fromValue(&model)}})));
    if (!window) {
        std::fprintf(stderr, "bench_kanban_board: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    const double createMilliseconds = double(opening.nsecsElapsed()) / 1e6;
    // The application's engine builds what views load asynchronously in the window's idle time;
    // this one does the same.
    engine.setIncubationController(window->incubationController());
    bool swapped = false;
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, &application, [&] { swapped = true; });
    // The board is read only while its window is active.
    window->requestActivate();
    if (!spinUntil([&] { return store->hasSnapshot(); }, std::chrono::seconds(30))) {
        std::fprintf(stderr, "bench_kanban_board: the board did not come\n");
        return 1;
    }
    swapped = false;
    spinUntil([&] { return swapped; });
    const double openMilliseconds = double(opening.nsecsElapsed()) / 1e6;
    const double openStall = watch.stop();
    const long shown = residentKilobytes();

    // Each poll: one task moves on the server, the clock reaches the next poll, and the new
    // snapshot is read and drawn.
    std::vector<double> pollStalls;
    SimKanbanBoard &board = sim.data().kanban.boards.first();
    for (int poll = 0; poll < pollCount; ++poll) {
        SimKanbanTask &task = board.tasks[poll * 7 % taskCount];
        task.fields.insert(u"status"_s, statuses[(statuses.indexOf(task.status()) + 1) % statuses.size()]);
        const int reads = sim.requestCount("GET", "/api/plugins/kanban/board");
        spinUntil([&] { return clock->pendingSleepCount() > 0; });
        watch.start();
        clock->advance(KanbanWorkspace::pollInterval);
        spinUntil(
            [&] { return sim.requestCount("GET", "/api/plugins/kanban/board") > reads && !store->isRefreshing(); });
        swapped = false;
        spinUntil([&] { return swapped; }, std::chrono::milliseconds(500));
        pollStalls.push_back(watch.stop());
    }
    const long afterPolls = residentKilobytes();
    std::sort(pollStalls.begin(), pollStalls.end());

    std::printf("%-52s %12d\n", "tasks on the board (8 lanes)", taskCount);
    std::printf("%-52s %12.1f ms\n", "window created (before the board arrives)", createMilliseconds);
    std::printf("%-52s %12.1f ms\n", "board opened and first drawn", openMilliseconds);
    std::printf("%-52s %12.1f ms\n", "longest GUI-thread stall while opening", openStall);
    std::printf("%-52s %12d\n", "polls, each with one task moved", pollCount);
    std::printf("%-52s %12.1f ms\n", "longest GUI-thread stall of a poll, median", pollStalls[pollStalls.size() / 2]);
    std::printf("%-52s %12.1f ms\n", "longest GUI-thread stall of a poll, worst", pollStalls.back());
    std::printf("%-52s %12.1f MB\n", "memory of the window with the board shown", double(shown - before) / 1024);
    std::printf("%-52s %12.1f MB\n", "memory added by the polls", double(afterPolls - shown) / 1024);
    std::printf("%-52s %12.1f MB\n", "resident memory in all", double(afterPolls) / 1024);
    return 0;
}
