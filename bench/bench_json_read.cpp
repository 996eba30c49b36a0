// Reading a 2 MB history page into JSONValue and freeing it, against the floor: simdjson's own DOM
// parse of the same bytes with its parser kept, as JSONValue::parse keeps one per thread (both
// copy the text into the parser's padded room). Beside them, simdjson with a fresh parser and a
// padded copy on every read, and QJsonDocument followed by a conversion into the same tree. The
// readers take turns, one read each, so that they meet the same load; each read is timed in
// processor time (what a shared machine's load changes least) and in wall time at once. The ratio
// is taken in each turn; its minimum, median and maximum over the turns are printed. Our reader's
// building and freeing are also timed apart. An argument sets the number of turns (31 by default;
// 1 under callgrind, whose counts per reader come with --toggle-collect='*readWith*'); --smoke
// runs three.
#include "BenchTiming.h"
#include "Smoke.h"
#include "model/JSONValue.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

#include <simdjson.h>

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

// Each reader reads and frees the page; out of line so that callgrind can count each alone.
[[gnu::noinline]] void readWithJSONValue(const QByteArray &page)
{
    (void)JSONValue::parse(page);
}

[[gnu::noinline]] void readWithSimdjson(const QByteArray &page)
{
    simdjson::dom::parser parser;
    const auto document
        = parser.parse(simdjson::padded_string(std::string_view(page.constData(), size_t(page.size()))));
    if (document.error())
        qFatal("simdjson refuses the page");
}

[[gnu::noinline]] void readWithReusedSimdjson(const QByteArray &page)
{
    static simdjson::dom::parser parser;
    if (parser.parse(page.constData(), size_t(page.size())).error())
        qFatal("simdjson refuses the page");
}

[[gnu::noinline]] void readWithQJsonDocument(const QByteArray &page)
{
    (void)converted(QJsonDocument::fromJson(page).object());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int turns = smokeRun(argc, argv) ? 3 : argc > 1 ? QByteArray(argv[1]).toInt() : 31;
    if (turns < 1)
        qFatal("bench_json_read: the number of turns must be positive");
    const QByteArray page = historyPage(2 * 1024 * 1024);
    std::printf("history page: %lld bytes\n", static_cast<long long>(page.size()));

    if (!(JSONValue::parse(page) == converted(QJsonDocument::fromJson(page).object())))
        qFatal("the two readers disagree");

    struct Reader
    {
        const char *name;
        void (*read)(const QByteArray &);
        std::vector<TimedRun> runs;
    };
    Reader readers[] = {{"JSONValue::parse, then freed", readWithJSONValue, {}},
        {"floor: simdjson DOM parse, parser kept", readWithReusedSimdjson, {}},
        {"simdjson DOM parse, fresh parser and copy", readWithSimdjson, {}},
        {"QJsonDocument::fromJson + conversion", readWithQJsonDocument, {}}};
    // A first turn warms the caches and the kept parsers.
    for (Reader &reader : readers)
        reader.read(page);
    for (int turn = 0; turn < turns; ++turn) {
        for (Reader &reader : readers)
            reader.runs.push_back(timedRun([&] { reader.read(page); }));
    }
    const auto median = [](std::vector<double> samples) {
        std::sort(samples.begin(), samples.end());
        return samples[samples.size() / 2];
    };
    const auto column = [](const std::vector<TimedRun> &runs, double TimedRun::*clock) {
        std::vector<double> values;
        for (const TimedRun &run : runs)
            values.push_back(run.*clock);
        return values;
    };
    std::printf("%d turns; medians\n", turns);
    std::printf("%-44s %14s %14s\n", "", "processor µs", "wall µs");
    for (const Reader &reader : readers) {
        std::printf("%-44s %14.1f %14.1f\n", reader.name, median(column(reader.runs, &TimedRun::processor)),
            median(column(reader.runs, &TimedRun::wall)));
    }
    // Building and freeing apart, in processor time.
    std::vector<double> building;
    std::vector<double> freeing;
    for (int turn = 0; turn < turns; ++turn) {
        std::optional<JSONValue> tree;
        building.push_back(medianThreadMicroseconds(1, [&] { tree = JSONValue::parse(page); }));
        freeing.push_back(medianThreadMicroseconds(1, [&] { tree.reset(); }));
    }
    std::printf("%-44s %14.1f\n", "  of which building", median(building));
    std::printf("%-44s %14.1f\n", "  of which freeing", median(freeing));
    for (const auto &[name, clock] :
        {std::pair{"processor", &TimedRun::processor}, std::pair{"wall", &TimedRun::wall}}) {
        std::vector<double> ratios;
        for (int turn = 0; turn < turns; ++turn)
            ratios.push_back(readers[0].runs[size_t(turn)].*clock / (readers[1].runs[size_t(turn)].*clock));
        std::sort(ratios.begin(), ratios.end());
        std::printf("ratio JSONValue / floor (parser kept), %-9s min %.2f, median %.2f, max %.2f\n", name,
            ratios.front(), ratios[ratios.size() / 2], ratios.back());
    }
    return 0;
}
