// The transcript page's own work, in the real page in a window (run it under a display:
// scripts/test-env build/test/bench/bench_transcript_page). Three cases:
// - opening a chat of 1,000 rows: when its end shows, when every row is drawn, the patches it
//   came in and the longest message of the web channel, the longest frame and task;
// - a 100 KB Markdown reply streaming at the end of a chat of 2,000 rows: the page's time per
//   update (taking the patch in, then drawing and laying it out in the frames that follow), and
//   the frames missed while it streams;
// - a finished 5 MB reply arriving at once: when its first screen shows, when it is all drawn, and
//   the longest task and frame gap meanwhile.
// Arguments name the cases to run (open, stream, large; all by default); --smoke runs them on a
// tenth of the rows, 10 updates and a reply of 256 KB.
#include "BenchTiming.h"
#include "FakeTranscriptSource.h"
#include "HarnessPage.h"
#include "RunTask.h"
#include "Smoke.h"
#include "TranscriptFixtures.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <algorithm>

Q_IMPORT_QML_PLUGIN(VellastromPlugin)

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Records, in the page: every message of the web channel (how long it held the page: reading the
// message and the patch in it, and taking the patch in), every update (when it arrived and how
// long taking it in took), every frame the page asked for (its drawing, and the layout the frame
// needs after it), every frame the browser made (a loop of its own), and every task of 50 ms or
// more.
const QString instrumentation = uR"(
    window.bench = { deliveries: [], updates: [], frames: [], ticks: [], longTasks: [], ticking: false };
    const transport = window.qt.webChannelTransport;
    const receive = transport.onmessage;
    transport.onmessage = (message) => {
        const start = performance.now();
        receive(message);
        bench.deliveries.push({ start, took: performance.now() - start, size: String(message.data).length });
    };
    const page = window.voderiTranscript;
    window.voderiTranscript = {
        latest: page.latest,
        update(patch) {
            const arrived = Date.now();
            const start = performance.now();
            page.update(patch);
            bench.updates.push({ arrived, start, took: performance.now() - start });
        },
    };
    const frame = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => frame((time) => {
        const start = performance.now();
        callback(time);
        const drawn = performance.now();
        void document.documentElement.scrollHeight;
        const end = performance.now();
        bench.frames.push({ start, draw: drawn - start, layout: end - drawn, end, wall: Date.now() });
    });
    const tick = (time) => {
        bench.ticks.push(time);
        if (bench.ticking)
            frame(tick);
    };
    bench.startTicking = () => { bench.ticks = []; bench.ticking = true; frame(tick); };
    new PerformanceObserver((list) => {
        for (const entry of list.getEntries())
            bench.longTasks.push({ start: entry.startTime, duration: entry.duration });
    }).observe({ entryTypes: ["longtask"] });
    true
)"_s;

class Page
{
public:
    explicit Page(FakeTranscriptSource &source)
    {
        m_engine.addImportPath(u"qrc:/"_s);
        m_engine.setInitialProperties({{u"source"_s, QVariant::fromValue(static_cast<TranscriptSource *>(&source))}});
        m_engine.load(QUrl(u"qrc:/TranscriptHarness.qml"_s));
        m_harness = m_engine.rootObjects().value(0);
        if (!m_harness)
            qFatal("the harness did not load");
    }

    QVariant evaluate(const QString &script) { return HarnessPage::evaluate(m_harness, script, 120s); }

    void waitFor(const QString &script)
    {
        if (!spinUntil([&] { return evaluate(script).toBool(); }, 300s))
            qFatal("the page never got there: %s", qPrintable(script));
    }

private:
    QQmlApplicationEngine m_engine;
    QObject *m_harness = nullptr;
};

double percentile(QList<double> values, double fraction)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, qsizetype(double(values.size()) * fraction))];
}

void reportMs(const char *name, double milliseconds)
{
    std::printf("  %-58s %10.1f ms\n", name, milliseconds);
}

void reportCount(const char *name, qsizetype count)
{
    std::printf("  %-58s %10lld\n", name, static_cast<long long>(count));
}

QList<double> numbers(Page &page, const QString &script)
{
    QList<double> values;
    for (const QVariant &value : page.evaluate(script).toList())
        values.append(value.toDouble());
    return values;
}

// Tasks of 50 ms or more since a moment of the page's clock: how many, and the longest.
void reportLongTasks(Page &page, const QString &since)
{
    const QList<double> tasks
        = numbers(page, u"bench.longTasks.filter(t => t.start >= %1).map(t => t.duration)"_s.arg(since));
    reportCount("tasks of 50 ms or more", tasks.size());
    reportMs("longest of them", tasks.isEmpty() ? 0 : *std::max_element(tasks.begin(), tasks.end()));
}

QString longReply(qsizetype length)
{
    QString text;
    for (int part = 0; text.size() < length; ++part) {
        text += uR"(## Step %1

The build of service %1 fails because `frobnicate` moved to **libfrob**; the linker says so in
the log, and the fix is one line. See [the notes](https://example.com/notes/%1) for *why*.

```cmake
target_link_libraries(service%1 PRIVATE frob)
set_target_properties(service%1 PROPERTIES CXX_STANDARD 20)
```

| target | result | seconds |
|---|---|---:|
| service%1 | linked | %1 |
| tests | passed | 12 |

1. Configure again
2. Build with `-j4`
3. Run the tests

)"_s.arg(part);
    }
    return text + u"END-OF-REPLY"_s;
}

ChatMessage message(const QString &id, const QString &role, const QString &content)
{
    return ChatMessage(id, role, content, {}, std::nullopt, std::nullopt, false, {}, std::nullopt, {});
}

} // namespace

int main(int argc, char **argv)
{
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);

    // The cases to run, by name ("open", "stream", "large"); all without arguments.
    const bool smoke = smokeRun(argc, argv);
    QStringList cases = app.arguments().mid(1);
    cases.removeAll(u"--smoke"_s);
    // The rows of the chat opened, and of the chat a reply streams at the end of.
    const int openRows = smoke ? 100 : 1000;
    const int streamRows = smoke ? 200 : 2000;
    const auto runs = [&](const QString &name) { return cases.isEmpty() || cases.contains(name); };

    FakeTranscriptSource source;
    Page page(source);
    page.waitFor(u"document.readyState === 'complete' && !!window.voderiTranscript"_s);
    drainEvents();
    page.evaluate(instrumentation);
    // A page shown a moment before: what it does as it starts is done.
    spinUntil([] { return false; }, 1s);

    const QList<ChatRow> tools = ChatRow::project(ChatTurn::group(toolHeavyChat(4 * streamRows), {}));
    if (runs(u"open"_s)) {
        // Opening a chat of 1,000 rows.
        std::printf("opening a chat of %d rows\n", openRows);
        source.session = u"thousand"_s;
        source.chatRows = tools.first(openRows);
        page.evaluate(u"bench.since = performance.now(); true"_s);
        qint64 sentAt = QDateTime::currentMSecsSinceEpoch();
        source.publish();
        // The rows above the end may still be on their way.
        page.waitFor(u"!!document.querySelector('#rows .row[data-row-id=\"%1\"]:not(.pending)')"_s.arg(
            source.chatRows.last().id()));
        const qint64 endShown = QDateTime::currentMSecsSinceEpoch();
        page.waitFor(
            u"document.querySelectorAll('#rows .row').length === %1 && !document.querySelector('#rows .row.pending')"_s
                .arg(openRows));
        const qint64 allDrawn = QDateTime::currentMSecsSinceEpoch();
        reportMs("from sending to the end shown (± polling)", double(endShown - sentAt));
        reportMs("from sending to every row drawn (± polling)", double(allDrawn - sentAt));
        reportCount("patches", page.evaluate(u"bench.updates.filter(u => u.start >= bench.since).length"_s).toInt());
        reportMs("taking a patch in, longest",
            percentile(numbers(page, u"bench.updates.filter(u => u.start >= bench.since).map(u => u.took)"_s), 1));
        const QString longestDelivery
            = u"bench.deliveries.filter(d => d.start >= bench.since).reduce((a, d) => d.took > a.took ? d : a)"_s;
        reportMs("longest message of the channel (reading and taking it in)",
            page.evaluate(longestDelivery + u".took"_s).toDouble());
        reportCount("its size in characters", page.evaluate(longestDelivery + u".size"_s).toLongLong());
        const QList<double> openFrames
            = numbers(page, u"bench.frames.filter(f => f.start >= bench.since).map(f => f.draw + f.layout)"_s);
        reportCount("frames drawing it", openFrames.size());
        reportMs("longest frame's drawing and layout", percentile(openFrames, 1));
        reportLongTasks(page, u"bench.since"_s);
    }

    if (runs(u"stream"_s)) {
        // A 100 KB reply streaming at the end of a chat of 2,000 rows.
        std::printf("a 100 KB Markdown reply streaming at the end of a chat of %d rows\n", streamRows);
        QList<ChatMessage> streamed{message(u"s-user"_s, u"user"_s, u"Explain"_s),
            message(u"s-reply"_s, u"assistant"_s, longReply(100 * 1024))};
        const QList<ChatRow> history = tools.first(streamRows - 2);
        source.session = u"streaming"_s;
        source.busy = true;
        source.activeTurn = u"s-user"_s;
        source.chatRows = history + ChatRow::project(ChatTurn::group(streamed, {}));
        source.publish();
        page.waitFor(
            u"document.querySelectorAll('#rows .row').length === %1 && !document.querySelector('#rows .row.pending')"_s
                .arg(streamRows));
        spinUntil([] { return false; }, 1s);
        page.evaluate(u"bench.since = performance.now(); bench.startTicking(); true"_s);
        const int updates = page.evaluate(u"bench.updates.length"_s).toInt();
        const int frames = smoke ? 10 : 150;
        for (int frame = 0; frame < frames; ++frame) {
            // A little more text, sometimes a paragraph break, as a model writes.
            streamed[1].content += frame % 10 == 9 ? u"done.\n\nNext, "_s : u"more text arrives, "_s;
            source.chatRows = history + ChatRow::project(ChatTurn::group(streamed, {}));
            source.publish();
            page.waitFor(u"bench.updates.length >= %1"_s.arg(updates + frame + 1));
        }
        spinUntil([] { return false; }, 500ms);
        page.evaluate(u"bench.ticking = false; true"_s);
        // Each update's cost: taking it in, then the frames until the next one arrived.
        const QList<double> perUpdate = numbers(page, uR"((() => {
        const updates = bench.updates.filter(u => u.start >= bench.since);
        return updates.map((u, i) => {
            const next = i + 1 < updates.length ? updates[i + 1].start : Infinity;
            return u.took + bench.frames.filter(f => f.start >= u.start && f.start < next)
                .reduce((sum, f) => sum + f.draw + f.layout, 0);
        });
    })())"_s);
        const QList<double> intake
            = numbers(page, u"bench.updates.filter(u => u.start >= bench.since).map(u => u.took)"_s);
        const QList<double> ticks = numbers(page, u"bench.ticks"_s);
        QList<double> intervals;
        for (qsizetype i = 1; i < ticks.size(); ++i)
            intervals.append(ticks[i] - ticks[i - 1]);
        const double frameInterval = percentile(intervals, 0.5);
        const qsizetype missed = std::count_if(
            intervals.cbegin(), intervals.cend(), [&](double interval) { return interval > 1.5 * frameInterval; });
        const QList<double> drawing
            = numbers(page, u"bench.frames.filter(f => f.start >= bench.since).map(f => f.draw)"_s);
        const QList<double> layout
            = numbers(page, u"bench.frames.filter(f => f.start >= bench.since).map(f => f.layout)"_s);
        reportCount("updates", perUpdate.size());
        reportCount("frames the page drew in", drawing.size());
        reportMs("drawing in a frame, median", percentile(drawing, 0.5));
        reportMs("layout after it, median", percentile(layout, 0.5));
        reportMs("page time per update, median", percentile(perUpdate, 0.5));
        reportMs("page time per update, 95th percentile", percentile(perUpdate, 0.95));
        reportMs("page time per update, longest", percentile(perUpdate, 1));
        reportMs("taking an update in, median", percentile(intake, 0.5));
        reportMs("the browser's frame interval, median", frameInterval);
        reportCount("frames missed (an interval over 1.5 frames)", missed);
        reportMs("longest frame interval", percentile(intervals, 1));
        reportLongTasks(page, u"bench.since"_s);
    }

    if (runs(u"large"_s)) {
        // A finished 5 MB reply arriving at once.
        std::printf("a finished %s reply arriving at once\n", smoke ? "256 KB" : "5 MB");
        source.busy = false;
        source.activeTurn.reset();
        source.session = u"five"_s;
        qint64 sentAt = 0;
        source.chatRows = ChatRow::project(
            ChatTurn::group({message(u"b-user"_s, u"user"_s, u"Write it all"_s),
                                message(u"b-reply"_s, u"assistant"_s, longReply(smoke ? 256 << 10 : 5 << 20))},
                {}));
        page.evaluate(u"bench.since = performance.now(); bench.startTicking(); true"_s);
        sentAt = QDateTime::currentMSecsSinceEpoch();
        source.publish();
        const QString reply5 = u"document.querySelector('[data-row-id=\"message:b-reply\"] .text')"_s;
        page.waitFor(u"!!%1 && %1.childElementCount > 0"_s.arg(reply5));
        page.waitFor(u"%1.lastElementChild.textContent.includes('END-OF-REPLY')"_s.arg(reply5));
        page.evaluate(u"bench.ticking = false; true"_s);
        // The reply may come in several patches, its first piece first.
        const QString first = u"bench.updates.find(u => u.start >= bench.since)"_s;
        const double arrived = page.evaluate(first + u".arrived"_s).toDouble();
        const double firstShown
            = page.evaluate(u"bench.frames.find(f => f.start >= %1.start && f.draw > 0).wall"_s.arg(first)).toDouble();
        const double lastShown = page.evaluate(u"bench.frames[bench.frames.length - 1].wall"_s).toDouble();
        const QString updates = u"bench.updates.filter(u => u.start >= bench.since)"_s;
        reportMs("from sending to arrival in the page", arrived - double(sentAt));
        reportCount("patches it came in", page.evaluate(updates + u".length"_s).toInt());
        reportMs("taking its first patch in", page.evaluate(first + u".took"_s).toDouble());
        reportMs("taking a patch in, longest", percentile(numbers(page, updates + u".map(u => u.took)"_s), 1));
        reportMs("from sending to the last patch's arrival",
            page.evaluate(updates + u".pop().arrived"_s).toDouble() - double(sentAt));
        reportMs("longest message of the channel (reading and taking it in)",
            page.evaluate(
                    u"bench.deliveries.filter(d => d.start >= bench.since).reduce((a, d) => d.took > a.took ? d : a).took"_s)
                .toDouble());
        reportMs("from sending to its first screen drawn", firstShown - double(sentAt));
        reportMs("from sending to all of it drawn", lastShown - double(sentAt));
        QList<double> drawIntervals;
        const QList<double> drawTicks = numbers(page, u"bench.ticks"_s);
        for (qsizetype i = 1; i < drawTicks.size(); ++i)
            drawIntervals.append(drawTicks[i] - drawTicks[i - 1]);
        reportMs("longest frame interval while it is drawn", percentile(drawIntervals, 1));
        reportMs("frame interval while it is drawn, 95th percentile", percentile(drawIntervals, 0.95));
        reportLongTasks(page, u"bench.since"_s);
    }
    return 0;
}
