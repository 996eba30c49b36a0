// Reading a 2 MB history page: our simdjson reader straight into JSONValue, against QJsonDocument
// followed by a conversion into the same tree.
#include "BenchTiming.h"
#include "model/JSONValue.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QByteArray historyPage(qsizetype targetBytes)
{
    JSONArray messages;
    QByteArray text;
    for (int i = 0; text.size() < targetBytes; ++i) {
        JSONObject message{
            {QStringLiteral("id"), QStringLiteral("msg_%1").arg(i)},
            {QStringLiteral("role"), i % 3 == 0 ? QStringLiteral("user") : QStringLiteral("assistant")},
            {QStringLiteral("content"),
                QStringLiteral("Here is a fairly ordinary paragraph of reply text, number %1, with some ünïcödé and a "
                               "bit of `code` in it so that it looks like what a chat holds.")
                    .arg(i)},
            {QStringLiteral("timestamp"), 1765000000.25 + i},
            {QStringLiteral("token_count"), 120 + i % 50},
        };
        if (i % 3 == 1) {
            message.insert(QStringLiteral("reasoning"), QStringLiteral("Thinking about step %1 of the task.").arg(i));
            message.insert(QStringLiteral("tool_calls"),
                JSONArray{JSONObject{{QStringLiteral("id"), QStringLiteral("call_%1").arg(i)},
                    {QStringLiteral("type"), QStringLiteral("function")},
                    {QStringLiteral("function"),
                        JSONObject{{QStringLiteral("name"), QStringLiteral("terminal")},
                            {QStringLiteral("arguments"), QStringLiteral(R"({"command":"ls -la /tmp"})")}}}}});
        }
        messages.append(message);
        if (i % 200 == 0)
            text = JSONValue(JSONObject{{QStringLiteral("messages"), messages}}).toJson();
    }
    return JSONValue(JSONObject{{QStringLiteral("session_id"), QStringLiteral("s1")},
                         {QStringLiteral("has_more"), true}, {QStringLiteral("messages"), messages}})
        .toJson();
}

JSONValue converted(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Bool:
        return JSONValue(value.toBool());
    case QJsonValue::Double:
        return JSONValue(value.toDouble());
    case QJsonValue::String:
        return JSONValue(value.toString());
    case QJsonValue::Array: {
        JSONArray array;
        const QJsonArray source = value.toArray();
        array.reserve(source.size());
        for (const auto &element : source)
            array.append(converted(element));
        return JSONValue(std::move(array));
    }
    case QJsonValue::Object: {
        QList<JSONObject::Member> members;
        const QJsonObject source = value.toObject();
        for (auto it = source.begin(); it != source.end(); ++it)
            members.append({it.key(), converted(it.value())});
        return JSONValue(JSONObject::fromMembers(std::move(members)));
    }
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray page = historyPage(2 * 1024 * 1024);
    std::printf("history page: %lld bytes\n", static_cast<long long>(page.size()));

    if (!(JSONValue::parse(page) == converted(QJsonDocument::fromJson(page).object())))
        qFatal("the two readers disagree");

    const double ours = medianMicroseconds(31, [&] { (void)JSONValue::parse(page); });
    const double qt = medianMicroseconds(31, [&] { (void)converted(QJsonDocument::fromJson(page).object()); });
    report("JSONValue::parse (simdjson)", ours);
    report("QJsonDocument::fromJson + conversion", qt);
    std::printf("ratio (Qt / ours): %.2f\n", qt / ours);
    return 0;
}
