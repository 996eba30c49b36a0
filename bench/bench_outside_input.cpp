// What reading outside input costs as it grows, each input at three sizes so that a cost growing
// faster than the input shows: JSON objects with many distinct keys, with one key repeated, and
// the bot-appearance file (the store reading it, and the size of what it writes after one edit);
// a kanban lane given a new snapshot of its cards; and the device-removal queue reading its file
// and working through a pass in which every removal finishes. Each is set beside an anchor doing
// the same work: simdjson's DOM parse and QJsonDocument for the JSON; for the lanes, the least
// any diff by key does (an index from key to old row, and each new card looked up and compared); for the queue, reading
// its records and writing the file once.
//
// Times are medians of processor time of the thread that does the work (the GUI thread for the
// lanes and the queue), except where wall time is named. A run whose smaller size took more
// than ten seconds skips the larger one. Arguments name the parts to run (json, appearances,
// lanes, queue; all by default); --smoke runs the smallest size of each. Run it with a throw-away
// profile, e.g.
//   scripts/test-env build/test/bench/bench_outside_input
#include "BenchTiming.h"
#include "ScriptedKeyring.h"
#include "Smoke.h"

#include "bots/BotAppearanceStore.h"
#include "defaults/MemoryUserDefaults.h"
#include "kanbanscreens/KanbanCardListModel.h"
#include "model/DeviceRemovalQueue.h"
#include "model/JSONValue.h"
#include "text/UuidText.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <simdjson.h>

#include <cstdio>
#include <functional>
#include <span>

using namespace Qt::StringLiterals;

namespace {

constexpr double megabyte = 1024.0 * 1024.0;
constexpr std::array<double, 3> sizesMB{0.25, 1, 4};
constexpr std::array<qsizetype, 3> rowCounts{5'000, 20'000, 80'000};
// A size whose run took longer than this is not followed by a larger one.
constexpr double patienceMicroseconds = 10e6;

qsizetype bytesOf(double megabytes)
{
    return qsizetype(megabytes * megabyte);
}

// {"k0":0,"k1":1,…}: the keys are not in the order the reader sorts members into.
QByteArray distinctKeys(qsizetype size)
{
    QByteArray text = "{";
    for (int i = 0; text.size() < size; ++i)
        text += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    return text + "}";
}

// {"k":0,"k":1,…}
QByteArray repeatedKey(qsizetype size)
{
    QByteArray text = "{";
    for (int i = 0; text.size() < size; ++i)
        text += (i ? ",\"k\":" : "\"k\":") + QByteArray::number(i);
    return text + "}";
}

QString botID(int i)
{
    return u"bot-"_s + QString::number(i);
}

// A bot-appearance file as the store writes it: every bot's icon in full, and its revision.
QByteArray appearanceFile(qsizetype size)
{
    QByteArray values;
    QByteArray revisions;
    for (int i = 0; values.size() + revisions.size() < size; ++i) {
        const QByteArray key = "\"" + botID(i).toUtf8() + "\":";
        values += (i ? "," : "") + key + BotAppearance::initial(botID(i)).toJson().toJson();
        revisions += (i ? "," : "") + key + QByteArray::number(i + 1);
    }
    return "{\"values\":{" + values + "},\"revisions\":{" + revisions
        + "},\"pending\":{},\"conflicts\":{},\"legacy\":[]}";
}

// A file of bots that have a symbol and nothing else.
QByteArray symbolsFile(int bots)
{
    QByteArray values;
    for (int i = 0; i < bots; ++i)
        values += (i ? ",\"" : "\"") + botID(i).toUtf8() + "\":{\"symbol\":\"leaf.fill\"}";
    return "{\"values\":{" + values + "},\"revisions\":{},\"pending\":{},\"conflicts\":{},\"legacy\":[]}";
}

void writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        qFatal("cannot write %s", qPrintable(path));
}

void readWithSimdjson(const QByteArray &text)
{
    simdjson::dom::parser parser;
    if (parser.parse(simdjson::padded_string(std::string_view(text.constData(), size_t(text.size())))).error())
        qFatal("simdjson refuses the text");
}

void readWithQJsonDocument(const QByteArray &text)
{
    QJsonParseError error{};
    (void)QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("QJsonDocument refuses the text");
}

int turnsFor(qsizetype bytes)
{
    return bytes > 2 * megabyte ? 5 : 11;
}

// One table row: the reader, then the anchors, each in ms per MB. The three take turns, one read
// each, so that they meet the same load.
void jsonRow(const char *input, double megabytes, const QByteArray &text, const std::function<void()> &read)
{
    const double mb = double(text.size()) / megabyte;
    std::vector<double> ours;
    std::vector<double> simd;
    std::vector<double> qt;
    for (int turn = 0, turns = turnsFor(text.size()); turn < turns; ++turn) {
        ours.push_back(medianThreadMicroseconds(1, read));
        simd.push_back(medianThreadMicroseconds(1, [&] { readWithSimdjson(text); }));
        qt.push_back(medianThreadMicroseconds(1, [&] { readWithQJsonDocument(text); }));
    }
    const auto perMB = [mb](std::vector<double> samples) {
        std::sort(samples.begin(), samples.end());
        return samples[samples.size() / 2] / 1000.0 / mb;
    };
    std::printf("%-28s %6.2f MB %12.1f %12.1f %12.1f\n", input, megabytes, perMB(ours), perMB(simd), perMB(qt));
}

void json(std::span<const double> sizes)
{
    std::printf("JSON, ms per MB                          ours      simdjson  QJsonDocument\n");
    for (const double size : sizes) {
        const QByteArray text = distinctKeys(bytesOf(size));
        jsonRow("distinct keys", size, text, [&] { (void)JSONValue::parse(text); });
    }
    for (const double size : sizes) {
        const QByteArray text = repeatedKey(bytesOf(size));
        jsonRow("one key repeated", size, text, [&] { (void)JSONValue::parse(text); });
    }
    // What the store runs when it is made: the file read, parsed and decoded.
    for (const double size : sizes) {
        const QByteArray text = appearanceFile(bytesOf(size));
        QTemporaryDir folder;
        const QUuid connection = QUuid::createUuid();
        writeFile(folder.filePath(uuidText(connection) + u".json"_s), text);
        const auto defaults = std::make_shared<MemoryUserDefaults>();
        jsonRow("bot-appearance file (store)", size, text,
            [&] { BotAppearanceStore store(connection, folder.path(), defaults, true); });
    }
    std::printf("\n");
}

void appearanceWrite()
{
    QTemporaryDir folder;
    const QUuid connection = QUuid::createUuid();
    const QByteArray text = symbolsFile(6000);
    writeFile(folder.filePath(uuidText(connection) + u".json"_s), text);
    BotAppearanceStore store(connection, folder.path(), std::make_shared<MemoryUserDefaults>(), true);
    store.save(BotAppearance::initial(u"edited"_s), u"bot-0"_s, std::nullopt);
    store.file().waitForWrites();
    std::printf("bot-appearance file of 6,000 symbols: %.1f KB, after one edit %.1f KB\n\n",
        double(text.size()) / 1024.0, double(QFileInfo(store.file().path()).size()) / 1024.0);
}

KanbanCardContent card(int i)
{
    KanbanCardContent content;
    content.taskID = u"t_%1"_s.arg(i);
    content.status = u"todo"_s;
    content.title = u"Task number %1 of the lane"_s.arg(i);
    content.shortText = u"What the task is about, in a sentence or two."_s;
    content.assigneeName = u"Builder"_s;
    content.priority = QString::number(i % 4);
    return content;
}

QList<KanbanCardContent> lane(int first, qsizetype count)
{
    QList<KanbanCardContent> cards;
    cards.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        cards.append(card(first + int(i)));
    return cards;
}

const auto taskID = [](const KanbanCardContent &content) { return content.taskID; };

struct LaneChange
{
    const char *name;
    std::function<QList<KanbanCardContent>(const QList<KanbanCardContent> &)> next;
};

void lanes(std::span<const qsizetype> counts)
{
    const std::array<LaneChange, 6> changes{{
        {"same snapshot", [](const QList<KanbanCardContent> &cards) { return lane(0, cards.size()); }},
        {"one card to the end",
            [](const QList<KanbanCardContent> &cards) {
                QList<KanbanCardContent> next = cards;
                next.move(0, next.size() - 1);
                return next;
            }},
        {"reversed",
            [](const QList<KanbanCardContent> &cards) {
                QList<KanbanCardContent> next(cards.crbegin(), cards.crend());
                return next;
            }},
        {"a tenth new at the front",
            [](const QList<KanbanCardContent> &cards) {
                return lane(1'000'000, cards.size() / 10) + cards.mid(0, cards.size() - cards.size() / 10);
            }},
        {"every tenth drops out",
            [](const QList<KanbanCardContent> &cards) {
                QList<KanbanCardContent> next;
                for (qsizetype i = 0; i < cards.size(); ++i) {
                    if (i % 10 != 0)
                        next.append(cards.at(i));
                }
                return next;
            }},
        {"every tenth changes",
            [](const QList<KanbanCardContent> &cards) {
                QList<KanbanCardContent> next = cards;
                for (qsizetype i = 0; i < next.size(); i += 10)
                    next[i].title += u" (edited)"_s;
                return next;
            }},
    }};
    std::printf("kanban lane, ms per 1,000 cards              assignByKey   index (anchor)\n");
    for (const LaneChange &change : changes) {
        for (const qsizetype rows : counts) {
            const QList<KanbanCardContent> before = lane(0, rows);
            const QList<KanbanCardContent> after = change.next(before);
            const int turns = rows > 20'000 ? 3 : 5;
            std::vector<double> ours;
            std::vector<double> anchor;
            for (int turn = 0; turn < turns; ++turn) {
                // As the board hands them over: lists of their own, not shared with anyone.
                KanbanCardListModel model;
                QList<KanbanCardContent> shown = before;
                shown.detach();
                model.assign(std::move(shown));
                QList<KanbanCardContent> next = after;
                next.detach();
                ours.push_back(medianThreadMicroseconds(1, [&] { model.assignByKey(std::move(next), taskID); }));
                anchor.push_back(medianThreadMicroseconds(1, [&] {
                    QHash<QString, qsizetype> rows;
                    rows.reserve(before.size());
                    for (qsizetype row = 0; row < before.size(); ++row)
                        rows.insert(before.at(row).taskID, row);
                    qsizetype kept = 0;
                    for (const KanbanCardContent &card : after)
                        kept += rows.contains(card.taskID) && before.at(rows.value(card.taskID)) == card;
                    if (kept < 0)
                        qFatal("unreachable");
                }));
                if (ours.back() > patienceMicroseconds)
                    break;
            }
            std::sort(ours.begin(), ours.end());
            std::sort(anchor.begin(), anchor.end());
            const double perThousand = 1000.0 / double(rows) / 1000.0;
            std::printf("%-28s %7lld rows %12.2f %12.2f\n", change.name, qint64(rows),
                ours[ours.size() / 2] * perThousand, anchor[anchor.size() / 2] * perThousand);
            if (ours[ours.size() / 2] > patienceMicroseconds) {
                std::printf("%-28s (larger lanes skipped)\n", "");
                break;
            }
        }
    }
    std::printf("\n");
}

// A removal that finishes at once: its one grant names nothing the relay could revoke, and the
// device is not to be removed, so the pass costs only the queue's own work.
QByteArray queueFile(qsizetype rows)
{
    JSONArray records;
    for (qsizetype i = 0; i < rows; ++i) {
        DeviceRemoval removal;
        removal.id = QUuid::createUuid();
        removal.serverURL = u"https://voderi.example/"_s;
        removal.deviceID = QUuid::createUuid();
        removal.grantIDs = {u"revoked"_s};
        records.append(removal.toJson());
    }
    return JSONValue(JSONObject{{u"removals"_s, records}}).toJson();
}

double threadMicroseconds()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) * 1e6 + double(time.tv_nsec) / 1e3;
}

void queue(std::span<const qsizetype> counts)
{
    std::printf("device-removal queue, ms per 1,000     read     pass (GUI thread)  pass (wall)   anchor\n");
    for (const qsizetype rows : counts) {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"device-removals.json"_s);
        const QByteArray contents = queueFile(rows);
        writeFile(path, contents);
        const DataFile file(path);
        const auto keyring = std::make_shared<ScriptedKeyring>();

        double started = threadMicroseconds();
        DeviceRemovalQueue queue(file, CredentialStore(keyring).forService(DeviceRemovalQueue::credentialService),
            Clock::system(), [] { return nullptr; });
        const double read = threadMicroseconds() - started;
        if (queue.removals().size() != rows)
            qFatal("the queue read %lld of %lld removals", qint64(queue.removals().size()), qint64(rows));

        QElapsedTimer wall;
        wall.start();
        started = threadMicroseconds();
        queue.retry();
        while (queue.state() != DeviceRemovalQueue::State::idle)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double pass = threadMicroseconds() - started;
        file.waitForWrites();
        const double passWall = double(wall.nsecsElapsed()) / 1000.0;
        if (!queue.removals().isEmpty())
            qFatal("the pass left removals");

        // The least the same work takes: the records read once, the emptied queue written once.
        DataFile anchorFile(folder.filePath(u"anchor.json"_s));
        const double anchor = medianThreadMicroseconds(3, [&] {
            const JSONValue json = JSONValue::parse(contents);
            QList<DeviceRemoval> removals;
            for (const JSONValue &record : json[u"removals"].array())
                removals.append(DeviceRemoval::fromJson(record));
            const QByteArray emptied = JSONValue(JSONObject{{u"removals"_s, JSONArray()}}).toJson();
            anchorFile.write([emptied] { return emptied; });
            anchorFile.waitForWrites();
        });
        const double perThousand = 1000.0 / double(rows) / 1000.0;
        std::printf("%7lld removals (%4.2f MB)       %8.2f %14.2f %14.2f %10.2f\n", qint64(rows),
            double(contents.size()) / megabyte, read * perThousand, pass * perThousand, passWall * perThousand,
            anchor * perThousand);
        if (passWall > patienceMicroseconds) {
            std::printf("(larger queues skipped)\n");
            break;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const bool smoke = smokeRun(argc, argv);
    QStringList parts = application.arguments().mid(1);
    parts.removeAll(u"--smoke"_s);
    const auto runs = [&](const QString &part) { return parts.isEmpty() || parts.contains(part); };
    const std::span<const qsizetype> counts = smoke ? std::span(rowCounts).first(1) : std::span(rowCounts);
    if (runs(u"json"_s))
        json(smoke ? std::span(sizesMB).first(1) : std::span(sizesMB));
    if (runs(u"appearances"_s))
        appearanceWrite();
    if (runs(u"lanes"_s))
        lanes(counts);
    if (runs(u"queue"_s))
        queue(counts);
    return 0;
}
