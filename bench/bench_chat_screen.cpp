// The chat screen while a reply streams, against voderi-sim: the time from a reply delta arriving
// at the conversation to the transcript page's rows changing and to the next frame after that, and
// the frame times while a 100 KB reply streams at 50 deltas per second. --smoke sends 5 deltas one
// at a time and a 10 KB reply. Run it on a display, e.g.
//   scripts/test-env build/test/bench/bench_chat_screen
#include "SimServer.h"
#include "Smoke.h"
#include "api/DashboardServer.h"
#include "conversation/Conversation.h"
#include "design/SymbolImageProvider.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

// Shows a Conversation, connected to a SimServer in the same process, in a ChatDetailView and
// times how fast reply text gets onto the screen. The simulator only opens the run and holds it;
// the measured deltas go straight into Conversation::handle, so no network time is included. The
// web page tells of row changes through console messages, which PageChanges turns into calls of a
// replaceable callback. The first part sends one delta at a time and waits for its frame, the
// second sends them from a timer and collects frame times from the window's signals. Both need the
// setup before them: a loaded session, an open run and a loaded page with its observer installed.
Q_IMPORT_QML_PLUGIN(VellastromPlugin)

using namespace Qt::StringLiterals;

namespace {

// The token, profile name and session id here must match those main gives to the credentials and
// the Conversation. The scenario sends a status and puts its completing message behind a very long
// delay, so the run stays open while main feeds in its own deltas.
const QByteArray seed = R"({
    "tokens": ["bench-token"],
    "profiles": [{"name": "coder", "display_name": "Coder",
        "sessions": [{"id": "s1", "title": "Bench", "started_at": 1000, "last_active": 1100}]}],
    "scenarios": [{"steps":[
        {"event":{"type":"status.update","payload":{"text":"Holding"}}},
        {"delay":3600000,"event":{"type":"message.complete","payload":{"text":"Late"}}}]}]
})";

const QByteArray harness = R"(
    import QtQuick
    import QtQuick.Controls
    import Vellastrom
    ApplicationWindow {
        id: window
        required property Conversation chat
        width: 1000
        height: 760
        visible: true
        ChatDetailView {
            anchors.fill: parent
            conversation: window.chat
            profileName: "Coder"
            profileID: "coder"
            title: "Bench"
        }
    }
)";

// Handles events until the condition holds, and returns false once limitMs has passed.
// processEvents does not block when nothing is pending, so the limit is noticed without any event
// arriving. A condition that is always false makes this a plain wait of limitMs.
template <typename Condition> bool spin(Condition condition, int limitMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

double percentile(std::vector<double> samples, double fraction)
{
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(fraction * double(samples.size())))];
}

// Builds the payload through JSONValue so that quotes and line breaks in the text are escaped; the
// second part's deltas end in line breaks.
ServerEvent delta(const QString &text)
{
    return ServerEvent{u"assistant.delta"_s, QString::fromUtf8(JSONValue(JSONObject{{u"delta"_s, text}}).toJson())};
}

// The item of that name among the item's visual descendants.
QObject *findItem(QQuickItem *item, const char *objectName)
{
    // Searches depth first, testing each child before that child's own children. The name of the
    // starting item is not tested.
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == QLatin1StringView(objectName))
            return child;
        if (QObject *found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

} // namespace

// Calls onChange for each message the page writes on its console.
class PageChanges : public QObject
{
    Q_OBJECT

public:
    explicit PageChanges(std::function<void()> handler)
        : onChange(std::move(handler))
    { }

    // Looks the signal up by name at run time, as the web item is known here only as a QObject.
    // The slot takes no arguments, so each console message counts, whatever its text or level.
    // Returns false when the item has no such signal.
    bool listenTo(QObject *web)
    {
        const QMetaObject *type = web->metaObject();
        for (int index = 0; index < type->methodCount(); ++index) {
            if (type->method(index).name() == "javaScriptConsoleMessage")
                return QMetaObject::connect(web, index, this, staticMetaObject.indexOfSlot("changed()"));
        }
        return false;
    }

    // Called without a check, so it must hold a function whenever a message can arrive. It is
    // public because main replaces it for each round.
    std::function<void()> onChange;

public Q_SLOTS:
    void changed() { onChange(); }
};

int main(int argc, char **argv)
{
    // One thread for polish, synchronisation and rendering, so that each part of a frame is
    // measured without waiting for another thread's previous frame.
    qputenv("QSG_RENDER_LOOP", "basic");
    // Qt WebEngine requires this call before the application object is constructed.
    QtWebEngineQuick::initialize();
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(u"Fusion"_s);
    const bool smoke = smokeRun(argc, argv);
    // The page's console notes below are counted, not printed.
    QLoggingCategory::setFilterRules(u"js.info=false"_s);

    SimServer sim(SimData::fromSeed(JSONValue::parse(seed)));
    sim.listen();
    const ServerConnection connection{QUuid::createUuid(), u"bench"_s, sim.baseUrl().toString()};
    const ServerCredentials credentials{ServerCredentials::Method::token, {}, {}, u"bench-token"_s};
    auto server = DashboardServer::create(connection, credentials);
    Conversation conversation(
        u"s1"_s, VoderiClient(AgentProfile(u"coder"_s, u"Coder"_s, std::nullopt), server), false, std::nullopt, false);

    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    SymbolImageProvider::installInto(engine);
    QQmlComponent component(&engine);
    component.setData(harness, QUrl(u"qrc:/bench_chat_screen.qml"_s));
    std::unique_ptr<QObject> root(
        component.createWithInitialProperties({{u"chat"_s, QVariant::fromValue(&conversation)}}));
    // Only borrowed: root owns the window, and the pointer is null if creation failed or the root
    // object is not a window.
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    window->requestActivate();
    // The setup waits print nothing; the exit codes 2 to 6 tell which step was not reached.
    if (!spin([&] { return conversation.hasSessionActivity() && !conversation.isLoading(); }))
        return 2;
    conversation.setDraft(u"Write a long answer"_s);
    conversation.submit();
    if (!spin([&] { return conversation.runID().has_value(); }))
        return 3;
    // The page reports every change of its rows on its console.
    QObject *web = nullptr;
    // The web item may appear some time after the window, so the tree is searched again on each
    // pass.
    if (!spin([&] { return (web = findItem(window->contentItem(), "chat.transcript.web")) != nullptr; }))
        return 4;
    // The script below looks up the element "rows", which needs a loaded document.
    if (!spin([&] { return web->property("loadProgress").toInt() == 100; }))
        return 5;
    int pageChanges = 0;
    PageChanges changes([&] { ++pageChanges; });
    if (!changes.listenTo(web))
        return 6;
    // The observer gathers changes and reports them in batches, so one console line can stand for
    // several. subtree and characterData also catch text that grows inside an existing row.
    QMetaObject::invokeMethod(web, "runJavaScript",
        Q_ARG(QString,
            u"new MutationObserver(() => console.log('rows changed')).observe(document.getElementById('rows'), "
            "{childList: true, subtree: true, characterData: true})"_s));
    // A fixed wait of one second: runJavaScript returns before the script has run, and the page
    // can settle before the first measurement.
    spin([&] { return false; }, 1000);

    // 1. One delta at a time: from handle() to the page's rows changing and to the next frame.
    std::vector<double> toPage;
    std::vector<double> toScreen;
    for (int round = 0, rounds = smoke ? 5 : 60; round < rounds; ++round) {
        const int before = pageChanges;
        bool shown = false;
        double pageAt = 0;
        QElapsedTimer timer;
        const auto swapped = QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
            // A frame drawn before the page has reported a change does not show this delta yet, so
            // only the first frame after the report is taken.
            if (pageChanges > before && !shown) {
                toScreen.push_back(double(timer.nsecsElapsed()) / 1e6);
                shown = true;
            }
        });
        timer.start();
        conversation.handle(delta(u"word "_s.repeated(8)));
        changes.onChange = [&] {
            ++pageChanges;
            // Zero means that no change has been seen in this round, so later changes raise the
            // count without adding another sample.
            if (pageAt == 0) {
                pageAt = double(timer.nsecsElapsed()) / 1e6;
                toPage.push_back(pageAt);
            }
        };
        spin([&] { return shown; }, 2000);
        // The handler refers to locals of this round and has to be disconnected before they go out
        // of scope.
        QObject::disconnect(swapped);
        // Let the republish interval pass, so each delta starts a fresh one.
        QElapsedTimer pause;
        pause.start();
        spin([&] { return pause.elapsed() > 50; });
    }
    std::printf(
        "delta → page rows      median %6.2f ms   p95 %6.2f ms\n", percentile(toPage, 0.5), percentile(toPage, 0.95));
    std::printf("delta → frame on screen median %6.2f ms   p95 %6.2f ms\n", percentile(toScreen, 0.5),
        percentile(toScreen, 0.95));

    // 2. A 100 KB reply at 50 deltas per second. Per frame: the GUI thread's part (polish and
    // synchronisation, from the end of animations to the end of synchronising), the render
    // thread's drawing (before to after rendering), and the gaps between frames.
    std::vector<double> guiParts;
    std::vector<double> renderParts;
    std::vector<double> gaps;
    QElapsedTimer guiTimer;
    QElapsedTimer renderTimer;
    QElapsedTimer sinceLast;
    std::atomic<bool> measuring = false;
    // Direct connections run on the thread that emits the signal. The basic render loop set above
    // draws on the GUI thread, but the mutex and the atomic flag keep these handlers correct with
    // a separate render thread too.
    std::mutex renderMutex;
    QObject::connect(
        window, &QQuickWindow::afterAnimating, window, [&] { guiTimer.start(); }, Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::afterSynchronizing, window,
        [&] {
            if (measuring && guiTimer.isValid())
                guiParts.push_back(double(guiTimer.nsecsElapsed()) / 1e6);
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::beforeRendering, window, [&] { renderTimer.start(); }, Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::afterRendering, window,
        [&] {
            if (measuring) {
                const std::lock_guard lock(renderMutex);
                renderParts.push_back(double(renderTimer.nsecsElapsed()) / 1e6);
            }
        },
        Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (!measuring)
            return;
        // The first measured frame only starts the clock, so n frames give n - 1 gaps; the report
        // adds the one back.
        if (sinceLast.isValid())
            gaps.push_back(double(sinceLast.nsecsElapsed()) / 1e6);
        sinceLast.start();
    });
    const int deltaBytes = 2048;
    // 100 * 1024 / 2048 makes 50 deltas, about a second of streaming at one every 20 ms; a smoke
    // run sends 5.
    const int deltaCount = (smoke ? 10 : 100) * 1024 / deltaBytes;
    int sent = 0;
    qint64 handleNs = 0;
    QTimer pace;
    pace.setInterval(20);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        // The sentence has 57 characters with its last space, so 2048 / 57 gives 35 copies, 1,995
        // characters, and the blank line makes 1,997.
        QString text = u"Lorem ipsum dolor sit amet, consectetur adipiscing elit. "_s.repeated(deltaBytes / 57);
        text += u"\n\n"_s;
        QElapsedTimer cost;
        cost.start();
        // delta(text) is evaluated after the clock starts, so building the JSON is part of the
        // cost.
        conversation.handle(delta(text));
        handleNs += cost.nsecsElapsed();
        if (++sent == deltaCount)
            pace.stop();
    });
    measuring = true;
    QElapsedTimer total;
    total.start();
    pace.start();
    spin([&] { return sent == deltaCount; }, 60000);
    QElapsedTimer settle;
    settle.start();
    // Keeps measuring for 200 ms after the last delta to catch the frames it still causes. The
    // total time printed below includes this wait.
    spin([&] { return settle.elapsed() > 200; });
    measuring = false;
    std::printf("%d KB at 50 deltas/s: %d deltas of %d B in %.1f s, %zu frames\n", sent * deltaBytes / 1024, sent,
        deltaBytes, double(total.nsecsElapsed()) / 1e9, gaps.size() + 1);
    std::printf("GUI thread per frame  median %6.2f ms   p95 %6.2f ms   max %6.2f ms\n", percentile(guiParts, 0.5),
        percentile(guiParts, 0.95), percentile(guiParts, 1.0));
    {
        const std::lock_guard lock(renderMutex);
        std::printf("render per frame      median %6.2f ms   p95 %6.2f ms   max %6.2f ms\n",
            percentile(renderParts, 0.5), percentile(renderParts, 0.95), percentile(renderParts, 1.0));
    }
    std::printf("gap between frames    median %6.2f ms   p95 %6.2f ms   max %6.2f ms\n", percentile(gaps, 0.5),
        percentile(gaps, 0.95), percentile(gaps, 1.0));
    // The divisor is at least 1, so a run that sent nothing does not divide by zero.
    std::printf("handle() per delta    mean   %6.3f ms\n", double(handleNs) / 1e6 / std::max(1, sent));
    // The window goes first, while the conversation and the engine it uses still exist.
    root.reset();
    server->close();
    return 0;
}

#include "bench_chat_screen.moc"
