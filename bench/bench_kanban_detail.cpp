// The task detail of a task whose title and instructions hold 100,000 characters each, on Qt
// Quick's software renderer, against the same sheet for a task whose texts hold 1,000: from the
// click that opens it, the time until both texts have been laid out in full, the longest the GUI
// thread was held (every frame waits for it), the longest single step it ran, and the memory the
// sheet added. Then the same for the task editor opened with Edit, until its fields hold both texts
// whole and a frame has shown them, and for typing a few characters at the end of its
// instructions. Each opening has a window of its own. The simulator answers from a thread of its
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
#include <QSignalSpy>
#include <QTest>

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

struct Measure
{
    double milliseconds = 0;
    double stall = 0;
    double step = 0;
    double megabytes = 0;
    QByteArray longestStep;
};

// The detail's opening, the editor's opening over it, and typing at the end of the editor's
// instructions.
struct Opening
{
    Measure detail;
    Measure editor;
    Measure typing;
};

// Whether the editor's field of that name shows a text of that length whole.
bool holds(const QString &name, int length)
{
    const QQuickItem *field = QuickTestSupport::findItem(name);
    return field && field->property("text").toString().size() == length && !field->property("filling").toBool();
}

void clickAt(QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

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
        // The board behind the sheet has built its cards (in idle time) before the sheet opens.
        if (!spinUntil(
                [&] {
                    return window->isActive() && store->hasSnapshot()
                        && QuickTestSupport::isShown(u"kanban.task.short.texts"_s)
                        && QuickTestSupport::isShown(u"kanban.task.long.texts"_s);
                },
                std::chrono::seconds(30)))
            return std::nullopt;
        auto *screen = qobject_cast<KanbanTasksScreen *>(QuickTestSupport::findObject(u"kanban.screen"_s));
        Opening opening;
        // Runs `start`, then the event loop until `done`, measuring what it took.
        const auto measure = [&](Measure &into, const auto &start, const auto &done) {
            const long before = residentKilobytes();
            QElapsedTimer timer;
            timer.start();
            watch.start();
            application.startSteps();
            start();
            const bool met = spinUntil(done, std::chrono::seconds(120));
            into.milliseconds = double(timer.nsecsElapsed()) / 1e6;
            into.stall = watch.stop();
            into.step = application.stopSteps();
            into.longestStep = application.longestStep();
            into.megabytes = double(residentKilobytes() - before) / 1024;
            return met;
        };
        if (!measure(
                opening.detail, [&] { screen->open(taskID); },
                [length] {
                    return laidOut(u"kanban.detail.title"_s, length)
                        && laidOut(u"kanban.detail.instructions.text"_s, length);
                }))
            return std::nullopt;

        QQuickItem *edit = QuickTestSupport::findItem(u"kanban.detail.edit"_s);
        if (!spinUntil([&] { return edit->isEnabled(); }))
            return std::nullopt;
        QSignalSpy frames(window.get(), &QQuickWindow::frameSwapped);
        bool held = false;
        if (!measure(
                opening.editor, [&] { clickAt(edit); },
                [&] {
                    // The first frame after both fields took their texts shows them.
                    if (!held && holds(u"kanban.editor.title"_s, length) && holds(u"kanban.editor.body"_s, length)) {
                        held = true;
                        frames.clear();
                    }
                    return held && !frames.isEmpty();
                }))
            return std::nullopt;

        QQuickItem *body = QuickTestSupport::findItem(u"kanban.editor.body"_s);
        const QString typed = u"added"_s;
        qsizetype sent = 0;
        if (!measure(
                opening.typing,
                [&] {
                    // The caret at the end of the last segment.
                    QMetaObject::invokeMethod(body, "focusSegment",
                        Q_ARG(QVariant, body->property("segmentCount").toInt() - 1), Q_ARG(QVariant, -1));
                },
                [&] {
                    // One character a frame, as a quick typist's.
                    if (sent < typed.size() && (sent == 0 || !frames.isEmpty())) {
                        frames.clear();
                        QTest::keyClick(window.get(), typed.at(sent++).toLatin1());
                    }
                    return sent == typed.size() && !frames.isEmpty();
                }))
            return std::nullopt;
        if (!body->property("text").toString().endsWith(typed))
            return std::nullopt;
        return opening;
    };
    const std::optional<Opening> anchor = open(u"short"_s, 1000);
    const std::optional<Opening> measured = open(u"long"_s, 100000);
    if (!anchor || !measured) {
        std::fprintf(stderr, "bench_kanban_detail: the detail did not show its texts\n");
        return 1;
    }

    std::printf("%-58s %12s %12s\n", "", "1,000 chars", "100,000");
    const auto print = [&](const char *what, Measure Opening::*part) {
        const Measure &a = (*anchor).*part;
        const Measure &m = (*measured).*part;
        std::printf("%s\n", what);
        std::printf("  %-56s %9.1f ms %9.1f ms\n", "time", a.milliseconds, m.milliseconds);
        std::printf("  %-56s %9.1f ms %9.1f ms\n", "longest GUI-thread stall", a.stall, m.stall);
        std::printf("  %-56s %9.1f ms %9.1f ms\n", "longest single GUI-thread step", a.step, m.step);
        std::printf("  %-56s %9.1f MB %9.1f MB\n", "memory added", a.megabytes, m.megabytes);
        std::printf("  longest step at 100,000: %s\n", m.longestStep.constData());
    };
    print("detail opened until title and instructions laid out", &Opening::detail);
    print("editor opened until a frame shows both texts whole", &Opening::editor);
    print("five characters typed one a frame at the end of the instructions", &Opening::typing);
    return 0;
}
