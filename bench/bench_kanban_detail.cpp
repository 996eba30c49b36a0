// The task detail of a task whose title and instructions hold 100,000 characters each, on Qt
// Quick's software renderer, against the same sheet for a task whose texts hold 1,000: from the
// click that opens it, the time until both texts have been laid out in full, the longest the GUI
// thread was held (every frame waits for it), the longest single step it ran, and the memory the
// sheet added. Each opening has a window of its own. The simulator answers from a thread of its
// own. Run it on a display:
//   scripts/test-env build/test/bench/bench_kanban_detail
#include "BareWindow.h"
#include "QuickTestSupport.h"
#include "SavedServerApp.h"
#include "SimThread.h"
#include "StallWatch.h"
#include "StepWatch.h"
#include "kanban/KanbanWorkspace.h"
#include "kanbanscreens/KanbanTasksScreen.h"
#include "model/ServerWorkspace.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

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

// Words to `length` characters, one paragraph.
QString words(int length)
{
    static const QStringList pool{u"release"_s, u"staging"_s, u"compare"_s, u"rows"_s, u"with"_s, u"production"_s,
        u"and"_s, u"write"_s, u"down"_s, u"what"_s, u"differs"_s};
    QString text;
    for (int i = 0; text.size() < length; ++i)
        text += pool[i % pool.size()] + u' ';
    return text.left(length);
}

JSONValue seed()
{
    JSONArray tasks;
    for (const auto &[id, length] : {std::pair(u"short"_s, 1000), std::pair(u"long"_s, 100000)})
        tasks.append(JSONObject{
            {u"id"_s, id}, {u"title"_s, words(length)}, {u"body"_s, words(length)}, {u"status"_s, u"todo"_s}});
    return JSONObject{{u"users"_s, JSONArray{}}, {u"tokens"_s, JSONArray{u"bench-token"_s}},
        {u"profiles"_s, JSONArray{JSONObject{{u"name"_s, u"coder"_s}}}},
        {u"kanban"_s,
            JSONObject{{u"boards"_s,
                JSONArray{JSONObject{{u"slug"_s, u"big"_s}, {u"name"_s, u"Board"_s}, {u"tasks"_s, tasks}}}}}}};
}

// Whether the detail's text of that name holds a text of that length, laid out in full.
bool laidOut(const QString &name, int length)
{
    const QQuickItem *text = QuickTestSupport::findItem(name);
    return text && text->property("text").toString().size() == length && !text->property("filling").toBool();
}

struct Opening
{
    double milliseconds = 0;
    double stall = 0;
    double step = 0;
    double megabytes = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    StepWatchApplication application(argc, argv);
    QQuickStyle::setStyle(u"Fusion"_s);

    SimThread sim(SimData::fromSeed(seed()));
    const QString listenError
        = sim.with([](SimServer &server) { return server.listen() ? QString() : server.listenError(); });
    if (!listenError.isEmpty()) {
        std::fprintf(stderr, "bench_kanban_detail: %s\n", qPrintable(listenError));
        return 1;
    }
    SavedServerApp app(sim.with([](SimServer &server) { return server.baseUrl(); }), u"bench-token"_s);
    AppModel &model = *app.model;
    KanbanWorkspace *store = model.currentServer()->kanban();
    QQmlEngine engine;
    QuickTestSupport::prepareEngine(engine);

    StallWatch watch;
    const auto open = [&](const QString &taskID, int length) -> std::optional<Opening> {
        QQmlComponent component(&engine);
        component.setData(hostQml, QUrl(u"qrc:/bench/host.qml"_s));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(
            component.createWithInitialProperties({{u"appModel"_s, QVariant::fromValue(&model)}})));
        if (!window)
            return std::nullopt;
        engine.setIncubationController(window->incubationController());
        window->requestActivate();
        if (!spinUntil([&] { return window->isActive() && store->hasSnapshot(); }, std::chrono::seconds(30)))
            return std::nullopt;
        auto *screen = qobject_cast<KanbanTasksScreen *>(QuickTestSupport::findObject(u"kanban.screen"_s));
        Opening opening;
        const long before = residentKilobytes();
        QElapsedTimer timer;
        timer.start();
        watch.start();
        application.startSteps();
        screen->open(taskID);
        const bool done = spinUntil(
            [length] {
                return laidOut(u"kanban.detail.title"_s, length)
                    && laidOut(u"kanban.detail.instructions.text"_s, length);
            },
            std::chrono::seconds(120));
        opening.milliseconds = double(timer.nsecsElapsed()) / 1e6;
        opening.stall = watch.stop();
        opening.step = application.stopSteps();
        opening.megabytes = double(residentKilobytes() - before) / 1024;
        if (!done)
            return std::nullopt;
        return opening;
    };
    const std::optional<Opening> anchor = open(u"short"_s, 1000);
    const std::optional<Opening> measured = open(u"long"_s, 100000);
    if (!anchor || !measured) {
        std::fprintf(stderr, "bench_kanban_detail: the detail did not show its texts\n");
        return 1;
    }

    std::printf("%-54s %12s %12s\n", "", "1,000 chars", "100,000");
    std::printf("%-54s %9.1f ms %9.1f ms\n", "detail opened until title and instructions laid out",
        anchor->milliseconds, measured->milliseconds);
    std::printf("%-54s %9.1f ms %9.1f ms\n", "longest GUI-thread stall", anchor->stall, measured->stall);
    std::printf("%-54s %9.1f ms %9.1f ms\n", "longest single GUI-thread step", anchor->step, measured->step);
    std::printf("%-54s %9.1f MB %9.1f MB\n", "memory added", anchor->megabytes, measured->megabytes);
    return 0;
}
