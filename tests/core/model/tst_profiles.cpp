#include "errors/JsonError.h"
#include "model/AgentProfile.h"
#include "model/ServerCapabilities.h"
#include "model/SessionArchiveScope.h"
#include "model/VoderiError.h"
#include "model/VoderiSession.h"

#include <QTest>

namespace {

JSONValue parsed(const char *text)
{
    return JSONValue::parse(QByteArrayView(text));
}

} // namespace

class ProfilesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void profileReading_data();
    void profileReading();
    void profileRefusals_data();
    void profileRefusals();
    void profileNameRule();
    void profileRecord();
    void sessionDefaults();
    void sessionReading_data();
    void sessionReading();
    void sessionRefusals_data();
    void sessionRefusals();
    void capabilities_data();
    void capabilities();
    void archiveScope();
};

void ProfilesTest::profileReading_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::optional<QString>>("model");
    QTest::newRow("name only") << QByteArray(R"({"name":"coder"})") << "coder"
                               << "coder" << std::optional<QString>();
    QTest::newRow("blank display name") << QByteArray(R"({"name":"coder","display_name":"   "})") << "coder"
                                        << "coder" << std::optional<QString>();
    QTest::newRow("padded display name") << QByteArray(R"({"name":"coder","display_name":" Coder "})") << "coder"
                                         << " Coder " << std::optional<QString>();
    QTest::newRow("display name not text") << QByteArray(R"({"name":"coder","display_name":5})") << "coder"
                                           << "coder" << std::optional<QString>();
    QTest::newRow("model") << QByteArray(R"({"name":"c","model":"gpt"})") << "c"
                           << "c" << std::optional<QString>("gpt");
    QTest::newRow("empty model") << QByteArray(R"({"name":"c","model":""})") << "c"
                                 << "c" << std::optional<QString>("");
    QTest::newRow("numeric model") << QByteArray(R"({"name":"c","model":4})") << "c"
                                   << "c" << std::optional<QString>();
    QTest::newRow("spaces as id") << QByteArray(R"({"name":"  "})") << "  "
                                  << "  " << std::optional<QString>();
}

void ProfilesTest::profileReading()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(std::optional<QString>, model);
    const auto profile = AgentProfile::fromJson(JSONValue::parse(text));
    QCOMPARE(profile.id, id);
    QCOMPARE(profile.name, name);
    QCOMPARE(profile.model, model);
    QCOMPARE(profile.symbol, QStringLiteral("sparkles"));
}

void ProfilesTest::profileRefusals_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty name") << QByteArray(R"({"name":""})");
    QTest::newRow("numeric name") << QByteArray(R"({"name":3})");
    QTest::newRow("missing name") << QByteArray(R"({"display_name":"x"})");
    QTest::newRow("array") << QByteArray(R"(["name"])");
    QTest::newRow("string") << QByteArray(R"("coder")");
}

void ProfilesTest::profileRefusals()
{
    QFETCH(QByteArray, text);
    try {
        AgentProfile::fromJson(JSONValue::parse(text));
        QFAIL("read");
    } catch (const VoderiError &error) {
        QCOMPARE(error, VoderiError(VoderiError::Kind::invalidResponse));
    }
}

void ProfilesTest::profileNameRule()
{
    QCOMPARE(AgentProfile(QStringLiteral("id"), std::nullopt, std::nullopt).name, QStringLiteral("id"));
    QCOMPARE(
        AgentProfile(QStringLiteral("id"), QStringLiteral(" \n\r\u2028 "), std::nullopt).name, QStringLiteral("id"));
    QCOMPARE(AgentProfile(QStringLiteral("id"), QStringLiteral(" x "), std::nullopt).name, QStringLiteral(" x "));
}

void ProfilesTest::profileRecord()
{
    const AgentProfile withModel(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("m"), QStringLiteral("star"));
    QCOMPARE(AgentProfile::fromRecord(withModel.toRecord()), withModel);
    const AgentProfile withoutModel(QStringLiteral("b"), QStringLiteral("B"), std::nullopt);
    QVERIFY(!withoutModel.toRecord().object().contains(u"model"));
    QCOMPARE(AgentProfile::fromRecord(withoutModel.toRecord()), withoutModel);
    QVERIFY(
        !(withModel == AgentProfile(QStringLiteral("a"), QStringLiteral("A"), std::nullopt, QStringLiteral("star"))));
    QVERIFY_THROWS_EXCEPTION(JsonError, AgentProfile::fromRecord(parsed(R"({"id":"a","name":"A"})")));
}

void ProfilesTest::sessionDefaults()
{
    const auto session = VoderiSession::fromJson(parsed(R"({"id":"s1"})"));
    QCOMPARE(session.id, QStringLiteral("s1"));
    QCOMPARE(session.title, QStringLiteral("New chat"));
    QCOMPARE(session.preview, QString());
    QCOMPARE(session.updatedAt, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    QCOMPARE(session.messageCount, 0);
    QCOMPARE(session.model, std::nullopt);
    QVERIFY(!session.archived);
    QVERIFY(!session.pinned);
}

void ProfilesTest::sessionReading_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<qint64>("updatedMillis");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<bool>("archived");
    QTest::addColumn<bool>("pinned");
    QTest::newRow("empty title") << QByteArray(R"({"id":"s","title":""})") << "New chat" << qint64(0) << qint64(0)
                                 << false << false;
    QTest::newRow("space title") << QByteArray(R"({"id":"s","title":" "})") << " " << qint64(0) << qint64(0) << false
                                 << false;
    QTest::newRow("null last_active") << QByteArray(R"({"id":"s","last_active":null,"started_at":100})") << "New chat"
                                      << qint64(100000) << qint64(0) << false << false;
    QTest::newRow("last_active wins") << QByteArray(R"({"id":"s","last_active":200.5,"started_at":100})") << "New chat"
                                      << qint64(200500) << qint64(0) << false << false;
    QTest::newRow("fractional count") << QByteArray(R"({"id":"s","message_count":3.9})") << "New chat" << qint64(0)
                                      << qint64(3) << false << false;
    QTest::newRow("text count") << QByteArray(R"({"id":"s","message_count":"3"})") << "New chat" << qint64(0)
                                << qint64(0) << false << false;
    QTest::newRow("huge count") << QByteArray(R"({"id":"s","message_count":1e300})") << "New chat" << qint64(0)
                                << qint64(0) << false << false;
    QTest::newRow("flags") << QByteArray(R"({"id":"s","archived":true,"pinned":true})") << "New chat" << qint64(0)
                           << qint64(0) << true << true;
    QTest::newRow("flags as text") << QByteArray(R"({"id":"s","archived":"true","pinned":1})") << "New chat"
                                   << qint64(0) << qint64(0) << false << false;
}

void ProfilesTest::sessionReading()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, title);
    QFETCH(qint64, updatedMillis);
    QFETCH(qint64, count);
    QFETCH(bool, archived);
    QFETCH(bool, pinned);
    const auto session = VoderiSession::fromJson(JSONValue::parse(text));
    QCOMPARE(session.title, title);
    QCOMPARE(session.updatedAt.toMSecsSinceEpoch(), updatedMillis);
    QCOMPARE(session.updatedAt.timeSpec(), Qt::UTC);
    QCOMPARE(session.messageCount, count);
    QCOMPARE(session.archived, archived);
    QCOMPARE(session.pinned, pinned);
}

void ProfilesTest::sessionRefusals_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty id") << QByteArray(R"({"id":""})");
    QTest::newRow("numeric id") << QByteArray(R"({"id":1})");
    QTest::newRow("not an object") << QByteArray("null");
}

void ProfilesTest::sessionRefusals()
{
    QFETCH(QByteArray, text);
    QVERIFY_THROWS_EXCEPTION(VoderiError, VoderiSession::fromJson(JSONValue::parse(text)));
}

void ProfilesTest::capabilities_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QList<bool>>("flags");
    QTest::newRow("empty object") << QByteArray("{}") << "Voderi" << QList<bool>{false, false, false, false};
    QTest::newRow("not an object") << QByteArray("[1]") << "Voderi" << QList<bool>{false, false, false, false};
    QTest::newRow("only true counts") << QByteArray(
        R"({"model":"","features":{"run_stop":true,"run_approval_response":"yes"}})")
                                      << "" << QList<bool>{false, false, true, false};
    QTest::newRow("all") << QByteArray(
        R"({"model":"m","features":{"session_resources":true,)"
        R"("session_chat_streaming":true,"run_stop":true,"run_approval_response":true}})")
                         << "m" << QList<bool>{true, true, true, true};
    QTest::newRow("features not an object")
        << QByteArray(R"({"features":[true]})") << "Voderi" << QList<bool>{false, false, false, false};
}

void ProfilesTest::capabilities()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, model);
    QFETCH(QList<bool>, flags);
    const auto capabilities = ServerCapabilities::fromJson(JSONValue::parse(text));
    QCOMPARE(capabilities.model, model);
    QCOMPARE((QList<bool>{capabilities.sessionResources, capabilities.sessionStreaming, capabilities.runStop,
                 capabilities.runApproval}),
        flags);
}

void ProfilesTest::archiveScope()
{
    for (auto scope : {SessionArchiveScope::exclude, SessionArchiveScope::include, SessionArchiveScope::only})
        QCOMPARE(sessionArchiveScopeFromText(sessionArchiveScopeText(scope)), scope);
    QCOMPARE(sessionArchiveScopeText(SessionArchiveScope::only), QStringLiteral("only"));
    QCOMPARE(sessionArchiveScopeFromText(u"Only"), std::nullopt);
}

QTEST_GUILESS_MAIN(ProfilesTest)
#include "tst_profiles.moc"
