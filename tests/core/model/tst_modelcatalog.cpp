#include "model/ModelCatalog.h"
#include "model/VoderiError.h"

#include <QTest>

namespace {

ModelCatalog catalog(const char *json)
{
    return ModelCatalog::fromJson(JSONValue::parse(QByteArrayView(json)));
}

QStringList listed(const ModelCatalog &catalog)
{
    QStringList names;
    for (const auto &provider : catalog.providers) {
        for (const auto &model : provider.models)
            names.append(provider.id + u'/' + model.model);
    }
    return names;
}

} // namespace

class ModelCatalogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusals_data();
    void refusals();
    void emptyProvidersKeepTheCurrentModel();
    void providerEntries_data();
    void providerEntries();
    void providerNames();
    void currentNeedsBothTexts();
    void validity_data();
    void validity();
    void selectionIdentity();
};

void ModelCatalogTest::refusals_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("empty object") << QByteArray("{}");
    QTest::newRow("providers missing") << QByteArray(R"({"model":"m"})");
    QTest::newRow("providers not an array") << QByteArray(R"({"providers":{}})");
    QTest::newRow("array") << QByteArray("[]");
}

void ModelCatalogTest::refusals()
{
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(VoderiError, ModelCatalog::fromJson(JSONValue::parse(json)));
}

void ModelCatalogTest::emptyProvidersKeepTheCurrentModel()
{
    const auto read = catalog(R"({"providers":[],"provider":"","model":"x"})");
    QVERIFY(read.providers.isEmpty());
    QCOMPARE(read.current, (ModelSelection{"", "x"}));
}

void ModelCatalogTest::providerEntries_data()
{
    QTest::addColumn<QByteArray>("providers");
    QTest::addColumn<QStringList>("models");
    QTest::newRow("first slug wins") << QByteArray(R"([{"slug":"a","models":["m1"]},{"slug":"a","models":["m2"]}])")
                                     << QStringList{"a/m1"};
    QTest::newRow("refused first hides the second")
        << QByteArray(R"([{"slug":"a","authenticated":false,"models":["m1"]},{"slug":"a","models":["m2"]}])")
        << QStringList{};
    QTest::newRow("authenticated as text")
        << QByteArray(R"([{"slug":"a","authenticated":"false","models":["m1"]}])") << QStringList{"a/m1"};
    QTest::newRow("repeat, unavailable, number")
        << QByteArray(R"([{"slug":"a","models":["m1","m1","m2",3],"unavailable_models":["m2"]}])")
        << QStringList{"a/m1"};
    QTest::newRow("invalid names") << QByteArray(R"([{"slug":"a","models":["-x","a b","a\tb","a\u200bb","ok"]}])")
                                   << QStringList{"a/ok"};
    QTest::newRow("slug starting with a hyphen") << QByteArray(R"([{"slug":"-a","models":["m"]}])") << QStringList{};
    QTest::newRow("nothing usable") << QByteArray(R"([{"slug":"a","models":["m"],"unavailable_models":["m"]}])")
                                    << QStringList{};
    QTest::newRow("malformed entries") << QByteArray(R"([{},"a",{"slug":""},{"slug":"b","models":"m"}])")
                                       << QStringList{};
}

void ModelCatalogTest::providerEntries()
{
    QFETCH(QByteArray, providers);
    QFETCH(QStringList, models);
    QCOMPARE(listed(catalog(("{\"providers\":" + providers + "}").constData())), models);
}

void ModelCatalogTest::providerNames()
{
    const auto read = catalog(R"({"providers":[{"slug":"a","name":"","models":["m"]},)"
                              R"({"slug":"b","name":7,"models":["m"]},{"slug":"c","name":"Cee","models":["m"]}]})");
    QCOMPARE(read.providers[0].name, QString());
    QCOMPARE(read.providers[1].name, QStringLiteral("b"));
    QCOMPARE(read.providers[2].name, QStringLiteral("Cee"));
}

void ModelCatalogTest::currentNeedsBothTexts()
{
    QVERIFY(!catalog(R"({"providers":[],"model":"m"})").current);
    QVERIFY(!catalog(R"({"providers":[],"model":"m","provider":3})").current);
}

void ModelCatalogTest::validity_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "openai"
                           << "gpt-5.1" << true;
    QTest::newRow("empty model") << "openai"
                                 << "" << false;
    QTest::newRow("leading hyphen") << "openai"
                                    << "-x" << false;
    QTest::newRow("inner hyphen") << "open-ai"
                                  << "x-y" << true;
    QTest::newRow("line separator") << "p" << QString("a\u2028b") << false;
    QTest::newRow("next line") << "p" << QString("a\u0085b") << false;
    QTest::newRow("no-break space") << "p" << QString("a\u00a0b") << false;
    QTest::newRow("soft hyphen") << "p" << QString("a\u00adb") << false;
    QTest::newRow("emoji") << "p" << QString("a\U0001F600") << true;
}

void ModelCatalogTest::validity()
{
    QFETCH(QString, provider);
    QFETCH(QString, model);
    QFETCH(bool, valid);
    QCOMPARE(ModelSelection::isValid(provider, model), valid);
}

void ModelCatalogTest::selectionIdentity()
{
    const ModelSelection selection{"p", "m"};
    QCOMPARE(selection.id(), QStringLiteral("p") + QChar(u'\0') + QStringLiteral("m"));
    QCOMPARE(selection.id(), (ModelSelection{"p", "m"}).id());
}

QTEST_GUILESS_MAIN(ModelCatalogTest)
#include "tst_modelcatalog.moc"
