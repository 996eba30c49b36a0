// Resident memory of the application idle on its welcome screen, and idle in the workspace of one
// server (a voderi-sim on loopback with 3 bots and 60 chats), beside the anchors: a bare Qt Quick
// window without and with a web view, each a process of its own. Every figure counts the process
// and all the processes it started. Run it on a display with a throw-away profile, e.g.
//   scripts/test-env build/test/bench/bench_workspace_memory
#include "BareWindow.h"
#include "SimServer.h"
#include "api/DashboardServer.h"
#include "model/AgentWorkspace.h"
#include "model/AppModel.h"
#include "model/ServerWorkspace.h"
#include "shell/VoderiApp.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickStyle>
#include <QTimer>
#include <QUuid>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(VellastromPlugin)

using namespace Qt::StringLiterals;

namespace {

constexpr auto token = "bench-token";

JSONValue seed()
{
    QByteArray profiles;
    for (int bot = 0; bot < 3; ++bot) {
        QByteArray sessions;
        for (int chat = 0; chat < 20; ++chat) {
            sessions += (chat ? ","_ba : ""_ba) + R"({"id": "s)"_ba + QByteArray::number(bot * 100 + chat)
                + R"(", "title": "Chat )"_ba + QByteArray::number(chat) + R"(", "started_at": )"_ba
                + QByteArray::number(1000 + chat) + R"(, "last_active": )"_ba + QByteArray::number(2000 + chat)
                + "}"_ba;
        }
        profiles += (bot ? ","_ba : ""_ba) + R"({"name": "bot)"_ba + QByteArray::number(bot) + R"(", "sessions": [)"_ba
            + sessions + "]}"_ba;
    }
    return JSONValue::parse(R"({"tokens": [")"_ba + token + R"("], "profiles": [)"_ba + profiles + "]}"_ba);
}

// The resident memory of a bare window process and its helpers after it idled.
long anchorKilobytes(const char *program, const char *kind)
{
    QProcess child;
    child.start(QString::fromLocal8Bit(program), {u"--bare-window"_s, QString::fromLatin1(kind)});
    QByteArray output;
    while (!output.contains("resident") && child.waitForReadyRead(30'000))
        output += child.readAllStandardOutput();
    while (!output.endsWith('\n') && child.waitForReadyRead(5'000))
        output += child.readAllStandardOutput();
    child.kill();
    child.waitForFinished(10'000);
    const qsizetype at = output.indexOf("resident ");
    return at < 0 ? -1 : output.mid(at + 9).trimmed().toLong();
}

// Lets the application run for a while with nothing to do.
void idle(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

template <typename Condition> bool waitFor(Condition condition)
{
    QDeadlineTimer deadline(20'000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return condition();
}

QCoro::Task<void> connect(AppModel *model, ServerConnection connection)
{
    const ServerCredentials credentials{ServerCredentials::Method::token, {}, {}, QString::fromLatin1(token)};
    const auto client = DashboardServer::create(connection, credentials);
    const QList<AgentProfile> profiles = co_await client->profiles();
    co_await model->saveConnection(connection, credentials, client, profiles);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && qstrcmp(argv[1], "--bare-window") == 0)
        return runBareWindow(argc, argv, qstrcmp(argv[2], "web") == 0, 3000);
    const long plain = anchorKilobytes(argv[0], "plain");
    const long web = anchorKilobytes(argv[0], "web");

    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(u"Vellastrom"_s);
    QQuickStyle::setStyle(u"Fusion"_s);

    SimServer sim(SimData::fromSeed(seed()));
    if (!sim.listen()) {
        std::fprintf(stderr, "bench_workspace_memory: cannot listen\n");
        return 1;
    }

    VoderiApp app;
    app.start();
    if (!waitFor([&] { return !app.model().isLoadingConnections(); }))
        return 1;
    idle(2000);
    const long welcome = residentKilobytes();

    bool connected = false;
    [](AppModel *model, ServerConnection connection, bool *done) -> QCoro::Task<void> {
        co_await connect(model, std::move(connection));
        *done = true;
    }(&app.model(), ServerConnection{QUuid::createUuid(), u"Bench"_s, sim.baseUrl().toString()}, &connected);
    if (!waitFor([&] {
            ServerWorkspace *server = app.model().currentServer();
            return connected && server && server->selectedWorkspace()
                && !server->selectedWorkspace()->sessions().isEmpty();
        })) {
        std::fprintf(stderr, "bench_workspace_memory: the workspace did not load\n");
        return 1;
    }
    idle(3000);
    const long workspace = residentKilobytes();

    std::printf("%-56s %10.1f MB\n", "resident memory idle on the welcome screen", welcome / 1024.0);
    std::printf("%-56s %10.1f MB\n", "resident memory idle in a one-server workspace", workspace / 1024.0);
    std::printf("%-56s %10.1f MB\n", "anchor: bare Qt Quick window", plain / 1024.0);
    std::printf("%-56s %10.1f MB\n", "anchor: bare Qt Quick window with a web view", web / 1024.0);
    std::printf("ratio workspace / bare window: %.2f; / bare window with a web view: %.2f\n",
        double(workspace) / double(plain), double(workspace) / double(web));
    return 0;
}
