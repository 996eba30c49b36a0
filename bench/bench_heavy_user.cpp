// A heavy user's data, generated for voderi-sim: 10 saved servers, 50 bots, a board of 500 tasks
// and a tool-heavy chat beside a short one. In the chat pane of the application (a chat screen of
// its own per chat, its transcript a web page), the short chat is opened first: that creates the
// first web view of the process, a line of its own. Then the user clicks the heavy chat; from that
// click on it measures the time until the page shows the chat's end (its last row drawn), until
// the page holds every row of the whole history, the longest single step of the GUI thread
// meanwhile, and the longest the GUI thread was held (steps back to back count as one). It stops
// once the whole history is read and the page's rows (their number, the first, the last) stay as
// they are for a second; the page goes on drawing the rows above the view after that. The
// simulator answers from a thread of its own, so the GUI thread does only the application's work.
//
// By default it opens chats of 10,000, 20,000 and 50,000 messages, each in a process of its own,
// three rounds taking the lengths in turn, and prints each figure's min/median/max per length side
// by side, with the machine's load. Run it on a display, e.g.
//   scripts/test-env build/test/bench/bench_heavy_user
//   scripts/test-env build/test/bench/bench_heavy_user --lengths 10000,50000 --rounds 5
//   scripts/test-env build/test/bench/bench_heavy_user --messages 300    (one run of one length;
//   --smoke is the same)
#include "QuickTestSupport.h"
#include "RunTask.h"
#include "ScriptedKeyring.h"
#include "SimThread.h"
#include "Smoke.h"
#include "StallWatch.h"
#include "StepWatch.h"
#include "TranscriptFixtures.h"
#include "conversation/Conversation.h"
#include "defaults/MemoryUserDefaults.h"
#include "model/AgentWorkspace.h"
#include "model/AppModel.h"
#include "model/ServerWorkspace.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int serverCount = 10;
// How long one chat may take to settle: enough for 50,000 messages on a loaded machine of two
// cores, where reading and sending it runs at a few thousand messages a second.
std::chrono::milliseconds settleLimit(int messageCount)
{
    return std::chrono::milliseconds(60'000 + 6 * qint64(messageCount));
}
constexpr int botCount = 50;
constexpr int taskCount = 500;

const char *const hostQml = R"(
import QtQuick
import Vellastrom

AppWindow {
    id: window
    required property AppModel appModel
    width: 1000
    height: 760
    visible: true
    SelectedConversationPane {
        anchors.fill: parent
        model: window.appModel
        server: window.appModel.currentServer
    }
}
)";

JSONValue seed(int messageCount)
{
    JSONArray profiles;
    for (int i = 0; i < botCount; ++i) {
        JSONObject bot{{u"name"_s, u"bot%1"_s.arg(i)}, {u"display_name"_s, u"Bot %1 of the release team"_s.arg(i)},
            {u"model"_s, u"sim-large"_s}};
        if (i == 0) {
            const JSONArray shortChat = storedChat(toolHeavyChat(8));
            bot.insert(u"sessions"_s,
                JSONArray{JSONObject{{u"id"_s, u"short"_s}, {u"title"_s, u"Short"_s}, {u"started_at"_s, 1000},
                              {u"messages"_s, shortChat}},
                    JSONObject{{u"id"_s, u"heavy"_s}, {u"title"_s, u"Heavy"_s}, {u"started_at"_s, 2000},
                        {u"messages"_s, storedChat(toolHeavyChat(messageCount))}}});
        }
        profiles.append(bot);
    }
    JSONArray tasks;
    const QStringList statuses{
        u"triage"_s, u"todo"_s, u"scheduled"_s, u"ready"_s, u"running"_s, u"blocked"_s, u"review"_s, u"done"_s};
    for (int i = 0; i < taskCount; ++i) {
        tasks.append(JSONObject{{u"id"_s, u"t%1"_s.arg(i)},
            {u"title"_s, u"Task %1: check the release build on the staging copy"_s.arg(i)},
            {u"body"_s, u"Run the migration and compare the row counts."_s}, {u"status"_s, statuses[i % 8]},
            {u"priority"_s, i % 4}, {u"assignee"_s, u"bot%1"_s.arg(i % botCount)}});
    }
    return JSONObject{{u"users"_s, JSONArray{}}, {u"tokens"_s, JSONArray{u"bench-token"_s}}, {u"profiles"_s, profiles},
        {u"kanban"_s,
            JSONObject{{u"boards"_s,
                JSONArray{JSONObject{{u"slug"_s, u"big"_s}, {u"name"_s, u"Big board"_s}, {u"tasks"_s, tasks}}}}}}};
}

// The application's model with 10 saved servers, all served by the simulator, the first shown.
std::unique_ptr<AppModel> heavyUserModel(const QUrl &server, std::shared_ptr<Clock> clock)
{
    auto defaults = std::make_shared<MemoryUserDefaults>();
    auto keyring = std::make_shared<ScriptedKeyring>();
    JSONArray connections;
    for (int i = 0; i < serverCount; ++i) {
        const ServerConnection connection{QUuid::createUuid(), u"Server %1"_s.arg(i + 1), server.toString()};
        connections.append(connection.toJson());
        keyring->items.insert(CredentialStore::service + u'/' + CredentialStore::account(connection.id),
            ServerCredentials{ServerCredentials::Method::token, {}, {}, u"bench-token"_s}.toJson().toJson());
    }
    defaults->setValue(u"connections"_s, JSONValue(connections).toJson());
    auto model = std::make_unique<AppModel>(defaults, CredentialStore(keyring), std::move(clock));
    runTask(model->loaded());
    return model;
}

// The rows of the transcript page in the view, as the page reports them on its console: their
// number, the first and last row's ids, and whether the last is drawn.
class PageRows : public QObject
{
    Q_OBJECT

public:
    struct State
    {
        int count = 0;
        QString first;
        QString last;
        bool lastDrawn = false;
        double at = 0;
    };

    bool watch(QObject *web, const QElapsedTimer &clock)
    {
        m_clock = &clock;
        const QMetaObject *type = web->metaObject();
        for (int index = 0; index < type->methodCount(); ++index) {
            if (type->method(index).name() == "javaScriptConsoleMessage")
                return QMetaObject::connect(web, index, this, staticMetaObject.indexOfSlot("message(int,QString)"));
        }
        return false;
    }

    std::vector<State> states;

public Q_SLOTS:
    void message(int, const QString &text)
    {
        if (!text.startsWith(u"rows\t"_s))
            return;
        const QStringList parts = text.split(u'\t');
        if (parts.size() != 5)
            return;
        states.push_back(
            {parts[1].toInt(), parts[2], parts[3], parts[4] == u"drawn", double(m_clock->nsecsElapsed()) / 1e6});
    }

private:
    const QElapsedTimer *m_clock = nullptr;
};

// Reports the page's rows now and after every frame in which they changed.
const QString rowsReporter = uR"((() => {
    const list = document.getElementById("rows");
    let scheduled = false;
    const report = () => {
        scheduled = false;
        const rows = list.querySelectorAll("li.row");
        const first = rows.length ? rows[0].dataset.rowId : "";
        const last = rows.length ? rows[rows.length - 1] : null;
        console.log(["rows", rows.length, first, last ? last.dataset.rowId : "",
            last && !last.classList.contains("pending") ? "drawn" : "pending"].join("\t"));
    };
    new MutationObserver(() => {
        if (!scheduled) {
            scheduled = true;
            requestAnimationFrame(report);
        }
    }).observe(list, {childList: true, subtree: true, attributes: true, attributeFilter: ["class"]});
    report();
})())"_s;

// The transcript's web view among the item's visual descendants, other than `other`.
QObject *webView(QQuickItem *item, QObject *other)
{
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == u"chat.transcript.web" && child != other)
            return child;
        if (QObject *found = webView(child, other))
            return found;
    }
    return nullptr;
}

} // namespace

// One run: the heavy chat of `messageCount` messages opened once.
int runOnce(int argc, char **argv, int messageCount)
{
    QtWebEngineQuick::initialize();
    StepWatchApplication application(argc, argv);
    QQuickStyle::setStyle(u"Fusion"_s);
    QLoggingCategory::setFilterRules(u"js.info=false"_s);

    SimThread sim(SimData::fromSeed(seed(messageCount)));
    const QString listenError
        = sim.with([](SimServer &server) { return server.listen() ? QString() : server.listenError(); });
    if (!listenError.isEmpty()) {
        std::fprintf(stderr, "bench_heavy_user: %s\n", qPrintable(listenError));
        return 1;
    }
    const std::shared_ptr<Clock> clock = Clock::system();
    const std::unique_ptr<AppModel> model
        = heavyUserModel(sim.with([](SimServer &server) { return server.baseUrl(); }), clock);
    ServerWorkspace *server = model->currentServer();
    runTask(server->refreshProfiles(false, CancellationToken()));
    server->selectProfile(u"bot0"_s);
    AgentWorkspace *workspace = server->selectedWorkspace();
    runTask(workspace->refresh(false, false, false, CancellationToken()));

    QQmlEngine engine;
    QuickTestSupport::prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData(hostQml, QUrl(u"qrc:/bench/host.qml"_s));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(
        component.createWithInitialProperties({{u"appModel"_s, QVariant::fromValue(model.get())}})));
    if (!window) {
        std::fprintf(stderr, "bench_heavy_user: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    engine.setIncubationController(window->incubationController());
    window->requestActivate();
    spinUntil([&] { return window->isExposed(); }, 30s);

    // The short chat: the process's first web view.
    QElapsedTimer firstView;
    firstView.start();
    workspace->conversation(u"short"_s);
    QObject *shortWeb = nullptr;
    if (!spinUntil(
            [&] {
                return (shortWeb = webView(window->contentItem(), nullptr))
                    && shortWeb->property("loadProgress") == 100;
            },
            60s)) {
        std::fprintf(stderr, "bench_heavy_user: the short chat's page did not load\n");
        return 1;
    }
    const double firstViewMilliseconds = double(firstView.nsecsElapsed()) / 1e6;
    spinUntil([] { return false; }, 1s);

    // The click on the heavy chat.
    QElapsedTimer opening;
    StallWatch stalls;
    PageRows rows;
    QObject *web = nullptr;
    bool watching = false;
    opening.start();
    application.startSteps();
    stalls.start();
    workspace->conversation(u"heavy"_s);
    Conversation *conversation = workspace->selectedConversation();
    const auto pageRows = [&]() -> const PageRows::State * {
        if (!web)
            web = webView(window->contentItem(), shortWeb);
        // Its page reports its rows from the moment it has loaded.
        if (web && !watching && web->property("loadProgress") == 100) {
            watching = rows.watch(web, opening);
            QMetaObject::invokeMethod(web, "runJavaScript", Q_ARG(QString, rowsReporter));
        }
        return rows.states.empty() ? nullptr : &rows.states.back();
    };
    // Until the whole history is read and the page's rows stay as they are for a second.
    double quietSince = 0;
    std::optional<std::tuple<int, QString, QString, bool>> seen;
    const bool settled = spinUntil(
        [&] {
            const PageRows::State *state = pageRows();
            const double now = double(opening.nsecsElapsed()) / 1e6;
            const auto shape = state
                ? std::optional(std::tuple(state->count, state->first, state->last, state->lastDrawn))
                : std::nullopt;
            if (shape != seen || conversation->isLoading() || conversation->isLoadingEarlierMessages()
                || conversation->messageCount() < messageCount) {
                seen = shape;
                quietSince = now;
            }
            return seen && now - quietSince > 1000;
        },
        settleLimit(messageCount));
    const double longestStep = application.stopSteps();
    const double longestStall = stalls.stop();
    if (!settled || rows.states.empty()) {
        std::fprintf(stderr, "bench_heavy_user: the heavy chat did not settle\n");
        return 1;
    }
    const PageRows::State final = rows.states.back();
    double endShown = -1;
    double allShown = -1;
    for (const PageRows::State &state : rows.states) {
        if (endShown < 0 && state.last == final.last && state.lastDrawn)
            endShown = state.at;
        if (allShown < 0 && state.count == final.count && state.first == final.first && state.last == final.last)
            allShown = state.at;
    }

    std::printf("figures\t%d\t%d\t%.1f\t%.1f\t%.1f\t%.1f\t%d\n", int(conversation->messageCount()), final.count,
        endShown, allShown, longestStep, longestStall, application.longSteps());
    std::printf("%-56s %12d\n", "saved servers", serverCount);
    std::printf("%-56s %12d\n", "bots", botCount);
    std::printf("%-56s %12d\n", "tasks on the board", taskCount);
    std::printf("%-56s %12d\n", "messages of the heavy chat", int(conversation->messageCount()));
    std::printf("%-56s %12d\n", "rows of the heavy chat's page", final.count);
    std::printf("%-56s %12.1f ms\n", "first web view: short chat clicked until its page loaded", firstViewMilliseconds);
    std::printf("%-56s %12.1f ms\n", "heavy chat clicked until its end is drawn", endShown);
    std::printf("%-56s %12.1f ms\n", "heavy chat clicked until the page holds all rows", allShown);
    std::printf("%-56s %12.1f ms\n", "longest single GUI-thread step meanwhile", longestStep);
    std::printf("%-56s %12.1f ms\n", "longest GUI-thread stall meanwhile", longestStall);
    std::printf("%-56s %12d\n", "GUI-thread steps over 50 ms meanwhile", application.longSteps());
    std::printf("the longest step delivered: %s\n", application.longestStep().constData());
    window.reset();
    return 0;
}

namespace {

// What one run printed on its "figures" line.
struct Figures
{
    double messages = 0;
    double rows = 0;
    double endShown = 0;
    double allShown = 0;
    double longestStep = 0;
    double longestStall = 0;
    double longSteps = 0;
};

std::optional<Figures> runChild(const QString &program, int messageCount)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {u"--messages"_s, QString::number(messageCount)});
    const auto limit = settleLimit(messageCount) + 120s;
    if (!child.waitForFinished(int(limit.count())) || child.exitCode() != 0) {
        child.kill();
        child.waitForFinished();
        return std::nullopt;
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() != 8 || parts[0] != "figures")
            continue;
        return Figures{parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble(), parts[4].toDouble(),
            parts[5].toDouble(), parts[6].toDouble(), parts[7].toDouble()};
    }
    return std::nullopt;
}

QByteArray loadAverage()
{
    QFile file(u"/proc/loadavg"_s);
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("unknown");
}

QByteArray formatted(const char *format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// "min / median / max" of the runs' values.
QByteArray spread(std::vector<double> values, const char *format)
{
    if (values.empty())
        return "failed";
    std::sort(values.begin(), values.end());
    return formatted(format, values.front()) + " / " + formatted(format, values[values.size() / 2]) + " / "
        + formatted(format, values.back());
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The lengths in turn, round after round, each run a process of its own; then each figure per
// length side by side.
int compareLengths(int argc, char **argv, const QList<int> &lengths, int rounds)
{
    QCoreApplication application(argc, argv);
    const QString program = QCoreApplication::applicationFilePath();
    std::printf("machine load (1, 5, 15 min) before: %s\n", loadAverage().constData());
    std::map<int, std::vector<Figures>> runs;
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const int length : lengths) {
            const std::optional<Figures> figures = runChild(program, length);
            std::fprintf(stderr, "round %d, %d messages: %s\n", round + 1, length, figures ? "done" : "failed");
            if (figures)
                runs[length].push_back(*figures);
            else
                ++failures;
        }
    }
    std::printf("machine load (1, 5, 15 min) after:  %s\n", loadAverage().constData());
    std::printf("%d rounds; each cell min / median / max of its runs\n\n", rounds);
    std::printf("%-34s", "messages in the heavy chat");
    for (const int length : lengths)
        std::printf(" %28d", length);
    std::printf("\n");
    const auto values = [&](int length, double Figures::*field) {
        std::vector<double> found;
        for (const Figures &figures : runs[length])
            found.push_back(figures.*field);
        return found;
    };
    const auto row = [&](const char *name, const char *format, double Figures::*field) {
        std::printf("%-34s", name);
        for (const int length : lengths)
            std::printf(" %28s", spread(values(length, field), format).constData());
        std::printf("\n");
    };
    row("rows of its page", "%.0f", &Figures::rows);
    row("end drawn after (ms)", "%.0f", &Figures::endShown);
    row("all rows in the page after (ms)", "%.0f", &Figures::allShown);
    row("longest GUI-thread step (ms)", "%.1f", &Figures::longestStep);
    row("longest GUI-thread stall (ms)", "%.1f", &Figures::longestStall);
    row("GUI-thread steps over 50 ms", "%.0f", &Figures::longSteps);
    // The medians' ratio to the shortest chat's.
    const double base = lengths.isEmpty() ? 0 : median(values(lengths.constFirst(), &Figures::allShown));
    std::printf("%-34s", "all rows, to the first length's");
    for (const int length : lengths) {
        const std::vector<double> all = values(length, &Figures::allShown);
        std::printf(" %28s", base > 0 && !all.empty() ? formatted("%.2f", median(all) / base).constData() : "-");
    }
    std::printf("\n");
    if (failures)
        std::printf("\n%d runs failed (see above)\n", failures);
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QList<int> lengths{10000, 20000, 50000};
    int rounds = 3;
    // A brief run, as the tests make: one chat of a few hundred messages.
    if (smokeRun(argc, argv))
        return runOnce(argc, argv, 300);
    for (int i = 1; i < argc; i += 2) {
        const QByteArray option = argv[i];
        const QByteArray value = i + 1 < argc ? argv[i + 1] : QByteArray();
        if (option == "--messages")
            return runOnce(argc, argv, value.toInt());
        if (option == "--rounds") {
            rounds = std::max(1, value.toInt());
        } else if (option == "--lengths") {
            lengths.clear();
            for (const QByteArray &length : value.split(','))
                lengths.append(length.toInt());
        } else {
            std::fprintf(stderr, "bench_heavy_user: unknown option %s\n", option.constData());
            return 2;
        }
    }
    return compareLengths(argc, argv, lengths, rounds);
}

#include "bench_heavy_user.moc"
