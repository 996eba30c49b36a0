// The page's side of a patch, in the real transcript page offscreen: how long parsing and
// applying take for a patch of 1,000 rows, and per frame while a 100 KB Markdown reply streams
// (its row is rendered anew each frame), and how long a patch takes to arrive over the channel.
#include "BenchTiming.h"
#include "FakeTranscriptSource.h"
#include "HarnessPage.h"
#include "RunTask.h"
#include "TranscriptFixtures.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <algorithm>

Q_IMPORT_QML_PLUGIN(VellastromPlugin)

using namespace Qt::StringLiterals;

namespace {

// Wraps the page's update to time parsing (done again on the same text), applying, and when the
// patch arrived (wall-clock milliseconds, to compare with when it was sent).
const QString timing = uR"(
    window.benchTimes = [];
    const page = window.voderiTranscript;
    window.voderiTranscript = {
        latest: page.latest,
        update(patch) {
            const arrived = Date.now();
            const text = JSON.stringify(patch);
            const parsing = performance.now();
            JSON.parse(text);
            const applying = performance.now();
            page.update(patch);
            window.benchTimes.push({ arrived, parse: applying - parsing, apply: performance.now() - applying });
        },
    };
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

    QVariant evaluate(const QString &script)
    {
        return HarnessPage::evaluate(m_harness, script, std::chrono::seconds(60));
    }

    int applied() { return evaluate(u"window.benchTimes ? window.benchTimes.length : -1"_s).toInt(); }

private:
    QQmlApplicationEngine m_engine;
    QObject *m_harness = nullptr;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// Median parse, apply and arrival time (ms) of the patches applied since `from`.
void reportTimes(Page &page, const char *name, int from, const QList<qint64> &sentAt)
{
    const QVariantList times = page.evaluate(u"window.benchTimes"_s).toList();
    QList<double> parse, apply, arrival;
    for (qsizetype i = from; i < times.size(); ++i) {
        const QVariantMap time = times[i].toMap();
        parse.append(time[u"parse"_s].toDouble());
        apply.append(time[u"apply"_s].toDouble());
        if (i - from < sentAt.size())
            arrival.append(double(time[u"arrived"_s].toLongLong() - sentAt[i - from]));
    }
    std::printf("%s\n", name);
    report("  JSON.parse in the page", median(parse) * 1000);
    report("  applying in the page", median(apply) * 1000);
    if (!arrival.isEmpty())
        report("  from sending to arrival (ms resolution)", median(arrival) * 1000);
}

} // namespace

int main(int argc, char **argv)
{
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);

    FakeTranscriptSource source;
    source.chatRows = ChatRow::project(ChatTurn::group(toolHeavyChat(4000), {})).first(1000);
    Page page(source);
    spinUntil([&] { return page.evaluate(u"document.querySelectorAll('#rows > li').length"_s).toInt() == 1000; },
        std::chrono::seconds(60));
    page.evaluate(timing);

    // A new session resends every row, as the first patch does.
    QList<qint64> sentAt;
    for (int round = 0; round < 9; ++round) {
        source.session = u"s"_s + QString::number(round + 2);
        sentAt.append(QDateTime::currentMSecsSinceEpoch());
        source.publish();
        spinUntil([&] { return page.applied() == round + 1; }, std::chrono::seconds(60));
    }
    reportTimes(page, "patch of 1,000 rows", 0, sentAt);

    // A 100 KB Markdown reply streaming at the end, one frame at a time.
    QString reply
        = u"The build fails because `frobnicate` moved to **libfrob**:\n\n```cmake\n"
          "target_link_libraries(service PRIVATE frob)\n```\n\n| step | result |\n|---|---|\n| link | ok |\n\n"_s
              .repeated(800);
    reply.truncate(100 * 1024);
    QList<ChatMessage> streamed{
        ChatMessage(u"s-user"_s, u"user"_s, u"Explain"_s, {}, std::nullopt, std::nullopt, false, {}, std::nullopt, {}),
        ChatMessage(u"s-reply"_s, u"assistant"_s, reply, {}, std::nullopt, std::nullopt, false, {}, std::nullopt, {})};
    const QList<ChatRow> history = source.chatRows.first(998);
    source.busy = true;
    source.activeTurn = u"s-user"_s;
    const int before = page.applied();
    sentAt.clear();
    for (int frame = 0; frame < 30; ++frame) {
        streamed[1].content += u"More text arrives, "_s;
        source.chatRows = history + ChatRow::project(ChatTurn::group(streamed, {}));
        sentAt.append(QDateTime::currentMSecsSinceEpoch());
        source.publish();
        spinUntil([&] { return page.applied() == before + frame + 1; }, std::chrono::seconds(60));
    }
    reportTimes(page, "streaming frame, 100 KB Markdown reply", before + 1, sentAt.mid(1));
    return 0;
}
