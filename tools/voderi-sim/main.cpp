// voderi-sim: serves a simulated Voderi server on loopback for demos and manual testing.
#include "ListenAddress.h"
#include "SimServer.h"

#include "errors/JsonError.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

// Ends the whole process with exit code 2 when the file cannot be opened, so the caller needs no
// error path of its own.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "voderi-sim: cannot read %s\n", qPrintable(path));
        std::exit(2);
    }
    return file.readAll();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("voderi-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A simulated Voderi server for trying Vellastrom."));
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"),
        QStringLiteral("Address (an IP address or localhost) and port to serve on."), QStringLiteral("host:port"),
        QStringLiteral("127.0.0.1:8642"));
    const QCommandLineOption seed(
        QStringLiteral("seed"), QStringLiteral("Seed data (JSON) instead of the demo data."), QStringLiteral("file"));
    parser.addOption(listen);
    parser.addOption(seed);
    // For --help and for unknown options process() ends the program itself, so the code below runs
    // only with options that parsed.
    parser.process(app);

    const QString address = parser.value(listen);
    const auto listenAddress = ListenAddress::parse(address);
    if (!listenAddress) {
        std::fprintf(stderr, "voderi-sim: --listen wants host:port, for example 127.0.0.1:8642 or localhost:8642\n");
        return 2;
    }

    JSONValue seedJson;
    try {
        // Without --seed the path starts with :/, which Qt looks up in its resource system rather
        // than on disk.
        seedJson = JSONValue::parse(
            readFile(parser.isSet(seed) ? parser.value(seed) : QStringLiteral(":/voderi-sim/demo-seed.json")));
    } catch (const JsonError &error) {
        std::fprintf(stderr, "voderi-sim: the seed data is not JSON: %s\n", error.what());
        return 2;
    }

    SimServer server(SimData::fromSeed(seedJson));
    if (!server.listen(listenAddress->host, listenAddress->port)) {
        std::fprintf(
            stderr, "voderi-sim: cannot listen on %s: %s\n", qPrintable(address), qPrintable(server.listenError()));
        // Exit code 1 means the address could not be served; the checks above use 2 for unusable
        // input.
        return 1;
    }
    QUrl served;
    served.setScheme(QStringLiteral("http"));
    // Setting the parts separately lets QUrl add the brackets an IPv6 host needs, so ::1 is shown
    // as [::1].
    served.setHost(listenAddress->host.toString());
    served.setPort(server.port());
    std::printf("voderi-sim serving %s\n", qPrintable(served.toString()));
    if (!parser.isSet(seed))
        std::printf("sign in with the token \"demo-token\", or the user \"demo\" with the password \"demo\"\n");
    // A piped stdout is usually buffered in full, and exec() does not return while the server
    // runs, so a program waiting for these lines would not see them without the flush.
    std::fflush(stdout);
    return QCoreApplication::exec();
}
