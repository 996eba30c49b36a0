// The task detail and the task editor of a task whose title and instructions hold 100,000
// characters each, on Qt Quick's software renderer, beside the same for a task whose texts hold
// 1,000: each text one paragraph, as long a line as a text area lays out, and a third task whose
// 100,000 characters stand in lines of about 80. In rounds that each open a window of their own:
// - the detail, from a click on the task's card, delivered by the event loop like the user's,
//   until both texts are laid out in full;
// - the editor, from a click on Edit until a frame shows both fields holding their texts;
// - keys typed at the end of the instructions, each until the frame that shows it;
// each with the longest time the GUI thread was held (every frame waits for it), the longest single
// step it ran, and the memory it added: at its peak and once done. Prints the minimum, median and
// maximum of the rounds. The simulator answers from a thread of its own. Run it on a display:
//   scripts/test-env build/test/bench/bench_kanban_detail [rounds]
#include "BareWindow.h"
#include "BenchTiming.h"
#include "QuickTestSupport.h"
#include "ResidentMemory.h"
#include "SavedServerApp.h"
#include "SimThread.h"
#include "StallWatch.h"
#include "StepWatch.h"
#include "kanban/KanbanWorkspace.h"
#include "model/ServerWorkspace.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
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

// Words to `length` characters: one paragraph, or lines of about 80 characters.
QString words(int length, bool lines)
{
    static const QStringList pool{u"release"_s, u"staging"_s, u"compare"_s, u"rows"_s, u"with"_s, u"production"_s,
        u"and"_s, u"write"_s, u"down"_s, u"what"_s, u"differs"_s};
    QString text;
    for (int i = 0; text.size() < length; ++i)
        text += pool[i % pool.size()] + (lines && i % 11 == 10 ? u'\n' : u' ');
    return text.left(length);
}

struct Task
{
    QString id;
    int length = 0;
    bool lines = false;
};

const QList<Task> &tasks()
{
    static const QList<Task> all{{u"short"_s, 1000, false}, {u"long"_s, 100000, false}, {u"lines"_s, 100000, true}};
    return all;
}

JSONValue seed()
{
    JSONArray seeded;
    for (const Task &task : tasks())
        seeded.append(JSONObject{{u"id"_s, task.id}, {u"title"_s, words(task.length, false)},
            {u"body"_s, words(task.length, task.lines)}, {u"status"_s, u"todo"_s}});
    return JSONObject{{u"users"_s, JSONArray{}}, {u"tokens"_s, JSONArray{u"bench-token"_s}},
        {u"profiles"_s, JSONArray{JSONObject{{u"name"_s, u"coder"_s}}}},
        {u"kanban"_s,
            JSONObject{{u"boards"_s,
                JSONArray{JSONObject{{u"slug"_s, u"big"_s}, {u"name"_s, u"Board"_s}, {u"tasks"_s, seeded}}}}}}};
}

// Whether the detail's text of that name holds a text of that length, laid out in full.
bool laidOut(const QString &name, int length)
{
    const QQuickItem *text = QuickTestSupport::findItem(name);
    return text && text->property("text").toString().size() == length && !text->property("filling").toBool();
}

// Whether the editor's field of that name holds a text of that length in its text area.
bool holds(const QString &name, int length)
{
    const QQuickItem *field = QuickTestSupport::findItem(name);
    const auto *area = field ? field->property("area").value<QQuickItem *>() : nullptr;
    return area && field->property("text").toString().size() == length && area->property("length").toInt() == length;
}

QPoint centreOf(const QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Clicks there from the event loop, as the window system's click is delivered.
void postClick(QQuickWindow *window, QPoint at)
{
    QTimer::singleShot(0, window, [window, at] { QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at); });
}

struct Measure
{
    double milliseconds = 0;
    double stall = 0;
    double step = 0;
    double peakMiB = 0;
    double addedMiB = 0;
};

// One round: the detail's opening, the editor's opening over it, and each key typed.
struct Round
{
    Measure detail;
    Measure editor;
    QList<double> keys;
};

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    StepWatchApplication application(argc, argv);
    QQuickStyle::setStyle(u"Fusion"_s);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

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
    const auto open = [&](const QString &taskID, int length) -> std::optional<Round> {
        QQmlComponent component(&engine);
        component.setData(hostQml, QUrl(u"qrc:/bench/host.qml"_s));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(
            component.createWithInitialProperties({{u"appModel"_s, QVariant::fromValue(&model)}})));
        if (!window)
            return std::nullopt;
        engine.setIncubationController(window->incubationController());
        window->requestActivate();
        const QString card = u"kanban.task."_s + taskID;
        // The board behind the sheet has built its cards (in idle time) before the sheet opens.
        if (!spinUntil(
                [&] {
                    return window->isActive() && store->hasSnapshot() && QuickTestSupport::isShown(card + u".texts"_s);
                },
                std::chrono::seconds(30)))
            return std::nullopt;
        QSignalSpy frames(window.get(), &QQuickWindow::frameSwapped);
        Round round;
        // Runs `start`, then the event loop until `done`, measuring what it took.
        const auto measure = [&](Measure &into, const auto &start, const auto &done) {
            if (!resetPeak())
                return false;
            const double before = statusMiB("VmRSS");
            QElapsedTimer timer;
            timer.start();
            watch.start();
            application.startSteps();
            start();
            const bool met = spinUntil(done, std::chrono::seconds(120));
            into.milliseconds = double(timer.nsecsElapsed()) / 1e6;
            into.stall = watch.stop();
            into.step = application.stopSteps();
            into.peakMiB = statusMiB("VmHWM") - before;
            into.addedMiB = statusMiB("VmRSS") - before;
            return met;
        };
        if (!spinUntil([&] { return !frames.isEmpty(); }))
            return std::nullopt;
        const QPoint cardAt = centreOf(QuickTestSupport::findItem(card));
        if (!measure(
                round.detail, [&] { postClick(window.get(), cardAt); },
                [length] {
                    return laidOut(u"kanban.detail.title"_s, length)
                        && laidOut(u"kanban.detail.instructions.text"_s, length);
                }))
            return std::nullopt;

        QQuickItem *edit = QuickTestSupport::findItem(u"kanban.detail.edit"_s);
        if (!spinUntil([&] { return edit->isEnabled(); }))
            return std::nullopt;
        bool held = false;
        if (!measure(
                round.editor, [&] { postClick(window.get(), centreOf(edit)); },
                [&] {
                    // The first frame after both fields took their texts shows them.
                    if (!held && holds(u"kanban.editor.title"_s, length) && holds(u"kanban.editor.body"_s, length)) {
                        held = true;
                        frames.clear();
                    }
                    return held && !frames.isEmpty();
                }))
            return std::nullopt;

        // The caret at the end of the instructions.
        QQuickItem *body = QuickTestSupport::findItem(u"kanban.editor.body"_s);
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centreOf(body));
        QTest::keyClick(window.get(), Qt::Key_End, Qt::ControlModifier);
        frames.clear();
        if (!spinUntil([&] { return !frames.isEmpty(); }))
            return std::nullopt;
        const QString typed = u"added"_s;
        for (const QChar character : typed) {
            QElapsedTimer timer;
            timer.start();
            bool delivered = false;
            QTimer::singleShot(0, window.get(), [&] {
                QTest::keyClick(window.get(), character.toLatin1());
                frames.clear();
                delivered = true;
            });
            if (!spinUntil([&] { return delivered && !frames.isEmpty(); }))
                return std::nullopt;
            round.keys.append(double(timer.nsecsElapsed()) / 1e6);
        }
        if (!body->property("text").toString().endsWith(typed))
            return std::nullopt;
        return round;
    };

    // The rounds of each task, in the order of tasks().
    QList<QList<Round>> measured(tasks().size());
    for (int index = 0; index < rounds; ++index) {
        for (qsizetype task = 0; task < tasks().size(); ++task) {
            const std::optional<Round> round = open(tasks().at(task).id, tasks().at(task).length);
            if (!round) {
                std::fprintf(stderr, "bench_kanban_detail: the detail or the editor did not show its texts\n");
                return 1;
            }
            measured[task].append(*round);
        }
    }

    std::printf("%d rounds; min / median / max\n", rounds);
    std::printf("%-42s %24s %24s %24s\n", "", "1,000 characters", "100,000, one paragraph", "100,000 in lines");
    const auto row = [&](const char *what, const char *unit, const auto &spreadOfTask) {
        std::printf("  %-36s %-3s", what, unit);
        for (qsizetype task = 0; task < tasks().size(); ++task) {
            const Spread spread = spreadOfTask(measured.at(task));
            std::printf("   %7.1f %7.1f %7.1f", spread.min, spread.median, spread.max);
        }
        std::printf("\n");
    };
    const auto print = [&](const char *what, Measure Round::*part) {
        std::printf("%s\n", what);
        const auto of = [part](double Measure::*field) {
            return [part, field](const QList<Round> &rounds) {
                QList<double> values;
                for (const Round &round : rounds)
                    values.append(round.*part.*field);
                return spreadOf(values);
            };
        };
        row("time", "ms", of(&Measure::milliseconds));
        row("longest GUI-thread stall", "ms", of(&Measure::stall));
        row("longest single GUI-thread step", "ms", of(&Measure::step));
        row("memory added at the peak", "MiB", of(&Measure::peakMiB));
        row("memory added once done", "MiB", of(&Measure::addedMiB));
    };
    print("detail, from the click on the card until its title and instructions are laid out", &Round::detail);
    print("editor, from the click on Edit until a frame shows both texts in its fields", &Round::editor);
    std::printf("a key typed at the end of the instructions, until the frame that shows it\n");
    row("time, every key of every round", "ms", [](const QList<Round> &rounds) {
        QList<double> all;
        for (const Round &round : rounds)
            all += round.keys;
        return spreadOf(all);
    });
    return 0;
}
