#pragma once

// The anchors of the start-up and memory benchmarks: a bare Qt Quick window of the application's
// main window size, or with `controls` the same kind of window as the application's (an
// ApplicationWindow of Qt Quick Controls in the Fusion style, with a menu bar and a list of
// chats), without or with a web view showing an empty page (beside the list), run as a process of
// its own (the benchmark starts itself with --bare-window plain|web). It prints the microseconds
// from main to its first frame and the processor time of its threads until then ("first-frame
// <wall> <processor>"), with a web view also to the first frame after its page loaded
// ("page-shown"), then, after idling for the given milliseconds, the memory of itself and every
// process it started, the web engine's helpers included ("memory <rss> <pss>", kilobytes).
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <cstdio>
#include <functional>

#include <time.h>

// The size the application's main window opens at.
constexpr int mainWindowWidth = 1080;
constexpr int mainWindowHeight = 780;

// Resident and proportional set sizes, in kilobytes. Proportional counts a page shared by n
// processes as 1/n in each, so the sum over a tree counts every page once.
struct TreeMemory
{
    long resident = 0;
    long proportional = 0;
};

inline long statusKilobytes(const QByteArray &text, const QByteArray &key)
{
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// The memory of the process and of all its descendants.
inline TreeMemory treeMemory(qint64 pid)
{
    TreeMemory total;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (rollup.open(QIODevice::ReadOnly)) {
        const QByteArray text = rollup.readAll();
        total.resident = statusKilobytes(text, "Rss:");
        total.proportional = statusKilobytes(text, "Pss:");
    }
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : children.readAll().split(' ')) {
            if (child.trimmed().isEmpty())
                continue;
            const TreeMemory below = treeMemory(child.trimmed().toLongLong());
            total.resident += below.resident;
            total.proportional += below.proportional;
        }
    }
    return total;
}

// The resident kilobytes of this process and of every process it started.
inline long residentKilobytes()
{
    return treeMemory(QCoreApplication::applicationPid()).resident;
}

inline void idleFor(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// How long a start stays up after its first frames so that the graphics driver keeps what it
// compiled for them: Mesa writes its shader cache from a thread of its own and loses what it has not
// written when the process ends. A start that finds that cache filled compiles none of its shaders
// again (with llvmpipe, about half the processor time of a window's start).
constexpr int settleTime = 3000;

inline void spinWhile(const std::function<bool()> &condition)
{
    while (condition())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// The item of that name in the item's tree.
inline QObject *findNamed(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QObject *found = findNamed(child, name))
            return found;
    }
    return nullptr;
}

// Waits for the next frame of the window to reach the screen.
inline void awaitFrame(QQuickWindow *window)
{
    bool swapped = false;
    const QMetaObject::Connection connection
        = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { swapped = true; });
    window->contentItem()->update();
    spinWhile([&] { return !swapped; });
    QObject::disconnect(connection);
}

// Waits until the web view has loaded its page and a frame showing it reached the screen.
inline void awaitPageShown(QQuickWindow *window, QObject *webView)
{
    spinWhile([&] { return webView->property("loading").toBool() || webView->property("loadProgress").toInt() < 100; });
    awaitFrame(window);
}

// The wall time since `since` and the processor time of the process's threads, in microseconds.
inline void printMicroseconds(const char *what, const QElapsedTimer &since)
{
    timespec processor{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &processor);
    std::printf("%s %lld %lld\n", what, static_cast<long long>(since.nsecsElapsed() / 1000),
        static_cast<long long>(processor.tv_sec) * 1'000'000 + processor.tv_nsec / 1000);
    std::fflush(stdout);
}

inline void printMemory()
{
    const TreeMemory memory = treeMemory(QCoreApplication::applicationPid());
    std::printf("memory %ld %ld\n", memory.resident, memory.proportional);
    std::fflush(stdout);
}

// The window of Qt Quick Controls: a menu bar and a list of chats, and the web view beside it.
inline QByteArray controlsWindow(bool web)
{
    const QByteArray list = R"(
        ListView {
            id: chats
            width: 280
            height: parent.height
            model: 30
            delegate: ItemDelegate {
                required property int index
                width: ListView.view.width
                text: "Chat " + (index + 1)
            }
        })";
    const QByteArray webView = R"(
        WebEngineView {
            objectName: "web"
            anchors.left: chats.right
            anchors.right: parent.right
            height: parent.height
            url: "about:blank"
        })";
    return QByteArray("import QtQuick\nimport QtQuick.Controls\n") + (web ? "import QtWebEngine\n" : "")
        + "ApplicationWindow {\n    width: " + QByteArray::number(mainWindowWidth)
        + "; height: " + QByteArray::number(mainWindowHeight) + R"(; visible: true
        menuBar: MenuBar {
            Menu { title: "File"; MenuItem { text: "New Chat" } MenuItem { text: "Quit" } }
            Menu { title: "Edit"; MenuItem { text: "Copy" } MenuItem { text: "Paste" } }
        })"
        + list + (web ? webView : QByteArray()) + "\n}";
}

// With `settleMilliseconds`, the window stays up that long after its moments (see settleTime).
inline int runBareWindow(
    int argc, char **argv, bool web, int idleMilliseconds, bool controls = false, int settleMilliseconds = 0)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    // As the application does, whether or not a web view shows.
    QtWebEngineQuick::initialize();
    QGuiApplication application(argc, argv);
    if (controls)
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
    QQmlApplicationEngine engine;
    const QByteArray imports = web ? "import QtQuick\nimport QtWebEngine\n" : "import QtQuick\n";
    const QByteArray view = web ? "WebEngineView { objectName: \"web\"; anchors.fill: parent; url: \"about:blank\" }"
                                : "Rectangle { anchors.fill: parent; color: \"white\" }";
    engine.loadData(controls ? controlsWindow(web)
                             : imports + "Window { width: " + QByteArray::number(mainWindowWidth)
                + "; height: " + QByteArray::number(mainWindowHeight) + "; visible: true\n" + view + "\n}");
    auto *window
        = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return 1;
    awaitFrame(window);
    printMicroseconds("first-frame", sinceMain);
    if (web) {
        awaitPageShown(window, window->findChild<QObject *>(QStringLiteral("web")));
        printMicroseconds("page-shown", sinceMain);
    }
    idleFor(settleMilliseconds);
    if (idleMilliseconds > 0) {
        idleFor(idleMilliseconds);
        printMemory();
    }
    return 0;
}
