#include "errors/JsonError.h"
#include "model/ServerConnection.h"
#include "model/ServerCredentials.h"
#include "model/VoderiError.h"

#include <QTest>

namespace {

ServerConnection connectionTo(const QString &url)
{
    return ServerConnection{QUuid::createUuid(), QStringLiteral("Home"), url};
}

bool refusedAsInvalidURL(const std::function<void()> &build)
{
    try {
        build();
    } catch (const VoderiError &error) {
        return error.kind() == VoderiError::Kind::invalidURL;
    }
    return false;
}

} // namespace

class ServerConnectionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endpoint_data();
    void endpoint();
    void componentEndpoint_data();
    void componentEndpoint();
    void refusedBases_data();
    void refusedBases();
    void refusedComponents_data();
    void refusedComponents();
    void connectionRecord();
    void connectionRecordRefusals_data();
    void connectionRecordRefusals();
    void credentialsRecord();
    void credentialsRecordRefusals_data();
    void credentialsRecordRefusals();
};

void ServerConnectionTest::endpoint_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QueryItems>("query");
    QTest::addColumn<QByteArray>("url");

    QTest::newRow("spaces, port, base path")
        << " https://h.example:8443/team/ "
        << "/api/profiles/" << QueryItems{} << QByteArray("https://h.example:8443/team/api/profiles");
    QTest::newRow("query in order") << "https://h.example"
                                    << "api/sessions"
                                    << QueryItems{{"profile", QString("default")}, {"limit", QString("50")}}
                                    << QByteArray("https://h.example/api/sessions?profile=default&limit=50");
    QTest::newRow("base path, empty path") << "http://h.example/team"
                                           << "" << QueryItems{} << QByteArray("http://h.example/team");
    QTest::newRow("no path at all") << "http://h.example"
                                    << "" << QueryItems{} << QByteArray("http://h.example/");
    QTest::newRow("capital scheme") << "HTTPS://H.example"
                                    << "api/me" << QueryItems{} << QByteArray("https://h.example/api/me");
    QTest::newRow("encoded query value") << "http://h.example"
                                         << "x" << QueryItems{{"q", QString("a b+c")}}
                                         << QByteArray("http://h.example/x?q=a%20b%2Bc");
    QTest::newRow("item without value") << "http://h.example"
                                        << "x" << QueryItems{{"flag", std::nullopt}}
                                        << QByteArray("http://h.example/x?flag");
    QTest::newRow("reserved query characters") << "http://h.example"
                                               << "x" << QueryItems{{"a&b=c", QString("d:e/f?g#h")}}
                                               << QByteArray("http://h.example/x?a%26b%3Dc=d%3Ae%2Ff%3Fg%23h");
    QTest::newRow("inner double slash") << "http://h.example"
                                        << "a//b" << QueryItems{} << QByteArray("http://h.example/a//b");
    QTest::newRow("question mark in path") << "http://h.example"
                                           << "a?b#c" << QueryItems{} << QByteArray("http://h.example/a%3Fb%23c");
    QTest::newRow("space in path") << "http://h.example/my team"
                                   << "api" << QueryItems{} << QByteArray("http://h.example/my%20team/api");
    QTest::newRow("ipv6 loopback with port")
        << "http://[::1]:8642"
        << "api/profiles" << QueryItems{} << QByteArray("http://[::1]:8642/api/profiles");
    QTest::newRow("non-ascii query") << "http://h.example"
                                     << "x" << QueryItems{{"t", QString("é")}}
                                     << QByteArray("http://h.example/x?t=%C3%A9");
}

void ServerConnectionTest::endpoint()
{
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QueryItems, query);
    QFETCH(QByteArray, url);
    const QUrl built = connectionTo(base).endpoint(path, query);
    QCOMPARE(built.toEncoded(), url);
    QCOMPARE(built.hasQuery(), !query.isEmpty());
}

void ServerConnectionTest::componentEndpoint_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QStringList>("components");
    QTest::addColumn<QByteArray>("url");
    QTest::newRow("slash and question mark")
        << "http://h.example" << QStringList{"sessions", "a/b?c"} << QByteArray("http://h.example/sessions/a%2Fb%3Fc");
    QTest::newRow("empty component vanishes")
        << "http://h.example" << QStringList{"devices", ""} << QByteArray("http://h.example/devices");
    QTest::newRow("base path kept") << "https://h.example:9000/team/" << QStringList{"api", "sessions", "s 1"}
                                    << QByteArray("https://h.example:9000/team/api/sessions/s%201");
    QTest::newRow("encoded base path") << "http://h.example/my team" << QStringList{"api"}
                                       << QByteArray("http://h.example/my%20team/api");
    QTest::newRow("dots inside a name") << "http://h.example" << QStringList{"a.b", "...", ".x"}
                                        << QByteArray("http://h.example/a.b/.../.x");
    QTest::newRow("percent stays literal")
        << "http://h.example" << QStringList{"%2E%2E"} << QByteArray("http://h.example/%252E%252E");
    QTest::newRow("no components") << "http://h.example" << QStringList{} << QByteArray("http://h.example/");
}

void ServerConnectionTest::componentEndpoint()
{
    QFETCH(QString, base);
    QFETCH(QStringList, components);
    QFETCH(QByteArray, url);
    QCOMPARE(connectionTo(base).endpoint(components).toEncoded(), url);
}

void ServerConnectionTest::refusedBases_data()
{
    QTest::addColumn<QString>("base");
    QTest::newRow("no scheme") << "h.example";
    QTest::newRow("ftp") << "ftp://h.example";
    QTest::newRow("user") << "http://user@h.example";
    QTest::newRow("user and password") << "http://user:secret@h.example";
    QTest::newRow("query") << "http://h.example?a=1";
    QTest::newRow("bare question mark") << "http://h.example?";
    QTest::newRow("fragment") << "http://h.example#top";
    QTest::newRow("bare number sign") << "http://h.example#";
    QTest::newRow("no host") << "http:///path";
    QTest::newRow("empty") << "";
    QTest::newRow("not a url") << "http://h a/";
}

void ServerConnectionTest::refusedBases()
{
    QFETCH(QString, base);
    const auto connection = connectionTo(base);
    QVERIFY(refusedAsInvalidURL([&] { connection.endpoint(QStringLiteral("api/profiles")); }));
    QVERIFY(refusedAsInvalidURL([&] { connection.endpoint(QStringList{QStringLiteral("api")}); }));
}

void ServerConnectionTest::refusedComponents_data()
{
    QTest::addColumn<QStringList>("components");
    QTest::newRow("dot") << QStringList{"api", "."};
    QTest::newRow("dot dot") << QStringList{"api", "sessions", ".."};
    QTest::newRow("dot dot first") << QStringList{"..", "admin"};
}

void ServerConnectionTest::refusedComponents()
{
    QFETCH(QStringList, components);
    QVERIFY(refusedAsInvalidURL([&] { connectionTo(QStringLiteral("http://h.example/team")).endpoint(components); }));
}

void ServerConnectionTest::connectionRecord()
{
    const ServerConnection connection{QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff")),
        QStringLiteral("Lab"), QStringLiteral(" http://lab:8642 ")};
    const JSONValue record = connection.toJson();
    QCOMPARE(record["id"].string(), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    QCOMPARE(record["serverURL"].string(), QStringLiteral(" http://lab:8642 "));
    QCOMPARE(ServerConnection::fromJson(JSONValue::parse(record.toJson())), connection);
}

void ServerConnectionTest::connectionRecordRefusals_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("missing name") << QByteArray(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","serverURL":"x"})");
    QTest::newRow("id not a uuid") << QByteArray(R"({"id":"abc","name":"n","serverURL":"x"})");
    QTest::newRow("url a number") << QByteArray(
        R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"n","serverURL":1})");
    QTest::newRow("not an object") << QByteArray("[]");
}

void ServerConnectionTest::connectionRecordRefusals()
{
    QFETCH(QByteArray, text);
    QVERIFY_THROWS_EXCEPTION(JsonError, ServerConnection::fromJson(JSONValue::parse(text)));
}

void ServerConnectionTest::credentialsRecord()
{
    const ServerCredentials token{ServerCredentials::Method::token, {}, {}, QStringLiteral(" tok ")};
    QCOMPARE(ServerCredentials::fromJson(token.toJson()), token);
    QCOMPARE(token.toJson()["method"].string(), QStringLiteral("token"));
    const ServerCredentials password{
        ServerCredentials::Method::password, QStringLiteral("ann"), QStringLiteral("pw"), {}};
    QCOMPARE(ServerCredentials::fromJson(password.toJson()), password);
    QCOMPARE(ServerCredentials::methodFromText(u"Token"), std::nullopt);
}

void ServerConnectionTest::credentialsRecordRefusals_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("unknown method") << QByteArray(R"({"method":"Token","username":"","password":"","token":""})");
    QTest::newRow("missing token") << QByteArray(R"({"method":"token","username":"","password":""})");
    QTest::newRow("password a number") << QByteArray(R"({"method":"password","username":"","password":1,"token":""})");
}

void ServerConnectionTest::credentialsRecordRefusals()
{
    QFETCH(QByteArray, text);
    QVERIFY_THROWS_EXCEPTION(JsonError, ServerCredentials::fromJson(JSONValue::parse(text)));
}

QTEST_GUILESS_MAIN(ServerConnectionTest)
#include "tst_serverconnection.moc"
