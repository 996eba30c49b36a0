// voderi-sim: serves a simulated Voderi server on loopback for demos and manual testing.
#include "SimServer.h"

#include "errors/JsonError.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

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
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address and port to serve on."),
        QStringLiteral("host:port"), QStringLiteral("127.0.0.1:8642"));
    const QCommandLineOption seed(
        QStringLiteral("seed"), QStringLiteral("Seed data (JSON) instead of the demo data."), QStringLiteral("file"));
    parser.addOption(listen);
    parser.addOption(seed);
    parser.process(app);

    const QString address = parser.value(listen);
    const qsizetype colon = address.lastIndexOf(u':');
    bool portOk = false;
    const quint16 port = address.mid(colon + 1).toUShort(&portOk);
    const QHostAddress host(address.left(colon));
    if (colon < 0 || !portOk || host.isNull()) {
        std::fprintf(stderr, "voderi-sim: --listen wants host:port, for example 127.0.0.1:8642\n");
        return 2;
    }

    JSONValue seedJson;
    try {
        seedJson = JSONValue::parse(
            readFile(parser.isSet(seed) ? parser.value(seed) : QStringLiteral(":/voderi-sim/demo-seed.json")));
    } catch (const JsonError &error) {
        std::fprintf(stderr, "voderi-sim: the seed data is not JSON: %s\n", error.what());
        return 2;
    }

    SimServer server(SimData::fromSeed(seedJson));
    if (!server.listen(host, port)) {
        std::fprintf(stderr, "voderi-sim: cannot listen on %s\n", qPrintable(address));
        return 1;
    }
    std::printf("voderi-sim serving http://%s:%u\n", qPrintable(host.toString()), unsigned(server.port()));
    if (!parser.isSet(seed))
        std::printf("sign in with the token \"demo-token\", or the user \"demo\" with the password \"demo\"\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
