// The memory of the application idle on its welcome screen, idle in the workspace of one server (a
// voderi-sim with 3 bots and 60 chats, in a process of its own on loopback), and with a chat of
// 40 messages open in its web transcript, beside the anchors: a bare Qt Quick window of the same
// size without and with a web view, each a process of its own. Every figure is the proportional
// set size of the process and all the processes it started (a page shared by several of them
// counted once), with the resident size beside it. --smoke idles a tenth of the time before each
// figure. Run it on a display with a throw-away profile, e.g.
//   scripts/test-env build/test/bench/bench_workspace_memory
#include "BareWindow.h"
#include "Smoke.h"
#include "api/DashboardServer.h"
#include "model/AgentWorkspace.h"
#include "model/AppModel.h"
#include "model/ServerWorkspace.h"
#include "shell/VoderiApp.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryFile>
#include <QUuid>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <optional>

// Runs its own executable twice as a child for the anchor windows and reads the figures they
// print, then starts the simulator, builds the application in this process and takes it from the
// welcome screen to a workspace to an open chat, idling and measuring at each stop. A child has to
// branch off in main() before it could start anchors of its own, and the simulator has to serve
// before the application connects to it. A step that fails ends the run with exit code 1 and no
// table, as the rows are printed only once all five figures are in hand.
Q_IMPORT_QML_PLUGIN(VellastromPlugin)

using namespace Qt::StringLiterals;

namespace {

// Shared by seed() and connect(), so that the client presents a token the simulator was given.
constexpr auto token = "bench-token";

// Builds the JSON by hand from the inside out: messages, then chats, then bots. Session ids are
// bot * 100 + chat, so bot 0 has s0 to s19 and bot 2 has s200 to s219, with no id used twice.
// main() opens s19 of bot0 by these names.
QByteArray seed()
{
    QByteArray profiles;
    for (int bot = 0; bot < 3; ++bot) {
        QByteArray sessions;
        for (int chat = 0; chat < 20; ++chat) {
            QByteArray messages;
            // The condition on bot and chat lets a single chat have messages, the one main()
            // opens; the other 59 get an empty list.
            for (int message = 0; bot == 0 && chat == 19 && message < 40; ++message) {
                // In a raw literal \n stays a backslash and an n, which JSON reads as a line
                // break; a real line break inside a JSON string would not parse.
                messages += (message ? ","_ba : ""_ba) + R"({"id": "m)"_ba + QByteArray::number(message)
                    + R"(", "role": ")"_ba + (message % 2 ? "assistant"_ba : "user"_ba)
                    + R"(", "content": "Message )"_ba + QByteArray::number(message)
                    + R"( with **some** Markdown and a list:\n\n- one\n- two", "timestamp": )"_ba
                    + QByteArray::number(1765872000 + message) + "}"_ba;
            }
            sessions += (chat ? ","_ba : ""_ba) + R"({"id": "s)"_ba + QByteArray::number(bot * 100 + chat)
                + R"(", "title": "Chat )"_ba + QByteArray::number(chat) + R"(", "started_at": )"_ba
                + QByteArray::number(1000 + chat) + R"(, "last_active": )"_ba + QByteArray::number(2000 + chat)
                + R"(, "messages": [)"_ba + messages + "]}"_ba;
        }
        profiles += (bot ? ","_ba : ""_ba) + R"({"name": "bot)"_ba + QByteArray::number(bot) + R"(", "sessions": [)"_ba
            + sessions + "]}"_ba;
    }
    return R"({"tokens": [")"_ba + token + R"("], "profiles": [)"_ba + profiles + "]}"_ba;
}

// The memory a bare window process and its helpers report after idling.
std::optional<TreeMemory> anchorMemory(const char *program, const char *kind, bool smoke)
{
    QProcess child;
    QStringList arguments{u"--bare-window"_s, QString::fromLatin1(kind)};
    if (smoke)
        arguments.append(u"--smoke"_s);
    child.start(QString::fromLocal8Bit(program), arguments);
    QByteArray output;
    // The limit is on each wait for new output, not on the whole run: 30 seconds of silence, or
    // the child's end, leaves the loop.
    while (!output.contains("memory ") && child.waitForReadyRead(30'000))
        output += child.readAllStandardOutput();
    // The word and its numbers may arrive in separate reads, so reading goes on to the end of the
    // line; a number cut in half would still parse, as a smaller one.
    while (!output.endsWith('\n') && child.waitForReadyRead(5'000))
        output += child.readAllStandardOutput();
    child.kill();
    child.waitForFinished(10'000);
    const qsizetype at = output.indexOf("memory ");
    if (at < 0) {
        std::fprintf(stderr, "bench_workspace_memory: the %s anchor printed \"%s\" (%s)\n", kind, output.constData(),
            child.readAllStandardError().constData());
        return std::nullopt;
    }
    // Skips the seven characters of "memory ", so "memory 81234 90210" gives 81234 and 90210. A
    // word that is absent or no number becomes 0.
    const QList<QByteArray> words = output.mid(at + 7).trimmed().split(' ');
    return TreeMemory{words.value(0).toLong(), words.value(1).toLong()};
}

// voderi-sim in a process of its own, serving the seed on a free loopback port.
class SimProcess
{
public:
    bool start(const QByteArray &seedJson)
    {
        // The temporary file has a name only once it is open. It is a member, declared before the
        // process, so it is removed only after the destructor has stopped the simulator.
        if (!m_seed.open())
            return false;
        m_seed.write(seedJson);
        // Without the flush the seed could still sit in this process's buffer when the simulator
        // reads the file by name.
        m_seed.flush();
        // Port 0 lets the system pick a free port, so the real one is known only from the line the
        // simulator prints.
        m_process.start(
            QString::fromLatin1(VODERI_SIM_PATH), {u"--listen"_s, u"127.0.0.1:0"_s, u"--seed"_s, m_seed.fileName()});
        QByteArray output;
        while (!output.contains('\n') && m_process.waitForReadyRead(20'000))
            output += m_process.readAllStandardOutput();
        const qsizetype at = output.indexOf("serving ");
        if (at < 0)
            return false;
        m_url = QUrl(QString::fromLatin1(output.mid(at + 8).trimmed()));
        return m_url.isValid();
    }
    ~SimProcess()
    {
        m_process.kill();
        m_process.waitForFinished(10'000);
    }
    const QUrl &url() const { return m_url; }
    qint64 pid() const { return m_process.processId(); }

private:
    QTemporaryFile m_seed;
    QProcess m_process;
    QUrl m_url;
};

// Runs events between checks, as nothing here calls exec() and the application's work needs them
// to go on. The condition is called many times and once more at the end, so one that comes true in
// the last round still counts.
template <typename Condition> bool waitFor(Condition condition)
{
    QDeadlineTimer deadline(20'000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return condition();
}

// The connection is taken by value so that it lives in the coroutine's frame across both waits;
// the model is a bare pointer and must outlive them.
QCoro::Task<void> connect(AppModel *model, ServerConnection connection)
{
    const ServerCredentials credentials{ServerCredentials::Method::token, {}, {}, QString::fromLatin1(token)};
    const auto client = DashboardServer::create(connection, credentials);
    const QList<AgentProfile> profiles = co_await client->profiles();
    co_await model->saveConnection(connection, credentials, client, profiles);
}

// The application's tree: this process and what it started, but the simulator.
TreeMemory applicationMemory(const SimProcess &sim)
{
    // The simulator is a child of this process, so the tree includes it and its own tree is taken
    // off again: 400 MB with a simulator of 30 MB reports 370 MB.
    TreeMemory memory = treeMemory(QCoreApplication::applicationPid());
    const TreeMemory simulator = treeMemory(sim.pid());
    memory.resident -= simulator.resident;
    memory.proportional -= simulator.proportional;
    return memory;
}

void printRow(const char *what, const TreeMemory &memory)
{
    // The figures are in kilobytes: 51200 prints as 50.0 MB.
    std::printf("%-52s %10.1f MB %10.1f MB\n", what, memory.proportional / 1024.0, memory.resident / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    const bool smoke = smokeRun(argc, argv);
    const int idleMilliseconds = smoke ? 300 : 3000;
    // Comes before the anchors are started, or each child would start two more. --smoke is passed
    // last, which leaves these two arguments in their places.
    if (argc > 2 && qstrcmp(argv[1], "--bare-window") == 0)
        return runBareWindow(argc, argv, qstrcmp(argv[2], "web") == 0, idleMilliseconds);
    // Each anchor is killed and waited for before the next step, so neither runs beside the
    // application's window, where shared library pages would be split among more processes.
    const std::optional<TreeMemory> plain = anchorMemory(argv[0], "plain", smoke);
    const std::optional<TreeMemory> web = anchorMemory(argv[0], "web", smoke);
    if (!plain || !web) {
        std::fprintf(stderr, "bench_workspace_memory: an anchor window did not report\n");
        return 1;
    }

    SimProcess sim;
    if (!sim.start(seed())) {
        std::fprintf(stderr, "bench_workspace_memory: voderi-sim did not start\n");
        return 1;
    }

    // As main() builds the application.
    QtWebEngineQuick::initialize();
    // QtWebEngineQuick::initialize() has to be called before the application object exists.
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(u"Vellastrom"_s);
    // A Qt Quick Controls style takes effect only if it is set before QML that imports the
    // controls is loaded.
    QQuickStyle::setStyle(u"Fusion"_s);
    VoderiApp app;
    app.start();
    if (!waitFor([&] { return !app.model().isLoadingConnections(); }))
        return 1;
    idleFor(idleMilliseconds);
    const TreeMemory welcome = applicationMemory(sim);

    bool connected = false;
    // The lambda captures nothing: it is a temporary, gone before the coroutine first resumes,
    // while parameters are kept in the coroutine's frame.
    [](AppModel *model, ServerConnection connection, bool *done) -> QCoro::Task<void> {
        co_await connect(model, std::move(connection));
        *done = true;
    }(&app.model(), ServerConnection{QUuid::createUuid(), u"Bench"_s, sim.url().toString()}, &connected);
    // The server and its workspace may still be null while the connection is being saved, so each
    // is tested before it is used. Each seeded bot has 20 chats, so an empty list means that
    // loading has not finished.
    if (!waitFor([&] {
            ServerWorkspace *server = app.model().currentServer();
            return connected && server && server->selectedWorkspace()
                && !server->selectedWorkspace()->sessions().isEmpty();
        })) {
        std::fprintf(stderr, "bench_workspace_memory: the workspace did not load\n");
        return 1;
    }
    idleFor(idleMilliseconds);
    const TreeMemory workspace = applicationMemory(sim);

    app.model().openConversation(u"s19"_s, u"bot0"_s);
    QObject *page = nullptr;
    // The assignment is meant: the wait ends at the first non-null item, which is kept for
    // awaitPageShown().
    if (!waitFor([&] { return (page = findNamed(app.mainWindow()->contentItem(), u"chat.transcript.web"_s)); })) {
        std::fprintf(stderr, "bench_workspace_memory: the chat did not open\n");
        return 1;
    }
    awaitPageShown(app.mainWindow(), page);
    idleFor(idleMilliseconds);
    const TreeMemory chat = applicationMemory(sim);

    std::printf("%-52s %13s %13s\n", "memory of the process tree, window 1080 x 780", "proportional", "resident");
    printRow("Vellastrom idle on the welcome screen", welcome);
    printRow("Vellastrom idle in a one-server workspace", workspace);
    printRow("Vellastrom with a 40-message chat open", chat);
    printRow("anchor: bare Qt Quick window", *plain);
    printRow("anchor: bare Qt Quick window with a web view", *web);
    // Each stage is set against the anchor that has the same parts: the first two against the
    // plain window, the open chat against the one with a web view.
    std::printf("ratio (proportional) welcome / bare window: %.2f\n",
        double(welcome.proportional) / double(plain->proportional));
    std::printf("ratio (proportional) workspace / bare window: %.2f\n",
        double(workspace.proportional) / double(plain->proportional));
    std::printf("ratio (proportional) chat open / bare window with a web view: %.2f\n",
        double(chat.proportional) / double(web->proportional));
    return 0;
}
