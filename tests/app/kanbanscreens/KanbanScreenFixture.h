#pragma once

// The Tasks screen of a saved connection to voderi-sim, in a window of its own: a seed of three
// boards whose texts hold markup, and the controls a test or the gallery drives by objectName.
#include "AppFixture.h"
#include "LoopbackListener.h"
#include "QuickTestSupport.h"
#include "kanban/KanbanWorkspace.h"
#include "kanbanscreens/KanbanCardListModel.h"
#include "kanbanscreens/KanbanLaneListModel.h"
#include "kanbanscreens/KanbanTasksScreen.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

// "launch", "ops" and an empty board, on the server's one workflow; titles, bodies, failures and
// board names hold markup.
inline QByteArray kanbanSeed(const QString &markup)
{
    JSONObject launch{{QStringLiteral("slug"), QStringLiteral("launch")},
        {QStringLiteral("name"), QStringLiteral("Launch ") + markup},
        {QStringLiteral("tasks"),
            JSONArray{
                JSONObject{{QStringLiteral("id"), QStringLiteral("t1")},
                    {QStringLiteral("title"), QStringLiteral("Plan ") + markup},
                    {QStringLiteral("status"), QStringLiteral("triage")},
                    {QStringLiteral("assignee"), QStringLiteral("coder")}, {QStringLiteral("priority"), 2}},
                JSONObject{{QStringLiteral("id"), QStringLiteral("t2")},
                    {QStringLiteral("title"), QStringLiteral("Write notes")}, {QStringLiteral("body"), markup},
                    {QStringLiteral("status"), QStringLiteral("todo")}},
                JSONObject{{QStringLiteral("id"), QStringLiteral("t3")},
                    {QStringLiteral("title"), QStringLiteral("Run it")},
                    {QStringLiteral("status"), QStringLiteral("running")},
                    {QStringLiteral("assignee"), QStringLiteral("writer")},
                    {QStringLiteral("last_failure_error"), markup}},
            }}};
    JSONObject ops{{QStringLiteral("slug"), QStringLiteral("ops")},
        {QStringLiteral("display_name"), QStringLiteral("Ops")},
        {QStringLiteral("tasks"),
            JSONArray{JSONObject{{QStringLiteral("id"), QStringLiteral("o1")},
                {QStringLiteral("title"), QStringLiteral("Rotate")},
                {QStringLiteral("status"), QStringLiteral("ready")}}}}};
    JSONObject empty{{QStringLiteral("slug"), QStringLiteral("empty")},
        {QStringLiteral("name"), QStringLiteral("Empty")}, {QStringLiteral("tasks"), JSONArray{}}};
    return JSONValue(JSONObject{{QStringLiteral("current"), QStringLiteral("launch")},
                         {QStringLiteral("boards"), JSONArray{launch, ops, empty}}})
        .toJson();
}

inline const char *const hostQml = R"(
import QtQuick
import Vellastrom

AppWindow {
    id: window
    required property AppModel appModel
    width: 1000
    height: 700
    visible: true
    KanbanTasksView {
        objectName: "kanban.view"
        anchors.fill: parent
        model: window.appModel
        server: window.appModel.currentServer
    }
}
)";

struct KanbanScreenFixture : AppFixture
{
    // Markup in the seed points here; nothing may reach it.
    LoopbackListener listener;
    const QString markup
        = QStringLiteral("<img src=\"%1/x.png\"><b>Q&A</b> &amp; \u202Eevil").arg(listener.url().toString());
    ServerWorkspace *server = nullptr;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    KanbanScreenFixture()
    {
        QuickTestSupport::prepareEngine(engine);
        sim.sim->data().kanban = SimKanbanData::fromSeed(JSONValue::parse(kanbanSeed(markup)));
        addSavedConnection(QStringLiteral("Lab"), SimFixture::tokenCredentials());
    }

    ~KanbanScreenFixture()
    {
        window.reset();
        drainEvents();
        model.reset();
        drainEvents();
    }

    // Shows the Tasks screen of the saved connection in an active window.
    bool open()
    {
        start();
        server = loadedServer();
        if (!server)
            return false;
        sim.sim->clearRequests();
        QQmlComponent component(&engine);
        component.setData(hostQml, QUrl(QStringLiteral("qrc:/tests/host.qml")));
        if (!component.isReady()) {
            qWarning("%s", qPrintable(component.errorString()));
            return false;
        }
        window.reset(qobject_cast<QQuickWindow *>(
            component.createWithInitialProperties({{QStringLiteral("appModel"), QVariant::fromValue(model.get())}})));
        if (!window) {
            qWarning("%s", qPrintable(component.errorString()));
            return false;
        }
        // As in the application, what the views load asynchronously is built in the window's idle time.
        engine.setIncubationController(window->incubationController());
        window->requestActivate();
        // The pane's parts follow it in the window's idle time.
        return QTest::qWaitForWindowActive(window.get()) && spinUntil([] {
            const QQuickItem *view = QuickTestSupport::findItem(QStringLiteral("kanban.view"));
            return view && view->property("partsBuilt").toBool();
        });
    }

    // Shows it and waits until the board has been read.
    bool openLoaded()
    {
        return open() && spinUntil([&] { return store()->hasSnapshot() && !store()->isRefreshing(); });
    }

    // The next board read answers `milliseconds` later. The board directory's path starts the same
    // way and is read first: it is answered at once.
    void delayBoardRead(int milliseconds)
    {
        sim.sim->injectFault(SimFault::delay(0), 1, QStringLiteral("api/plugins/kanban/boards"));
        sim.sim->injectFault(SimFault::delay(milliseconds), 1, QStringLiteral("api/plugins/kanban/board"));
    }

    // Waits for a frame, so that rows and lanes stand where the window draws them.
    bool nextFrame()
    {
        QSignalSpy swapped(window.get(), &QQuickWindow::frameSwapped);
        window->update();
        return swapped.wait(5000);
    }

    // Clicks the item once it is shown: cards and lanes are built in the frames after the board.
    void clickItem(const QString &name)
    {
        QVERIFY2(spinUntil([&] { return QuickTestSupport::isShown(name); }), qPrintable(name));
        QVERIFY(nextFrame());
        QQuickItem *item = QuickTestSupport::findItem(name);
        QVERIFY2(item, qPrintable(name));
        QuickTestSupport::click(item);
    }

    KanbanTasksScreen *screen() const
    {
        return qobject_cast<KanbanTasksScreen *>(QuickTestSupport::findObject(QStringLiteral("kanban.screen")));
    }
    KanbanWorkspace *store() const { return server->kanban(); }
    int boardReads() const { return sim.sim->requestCount("GET", "/api/plugins/kanban/board"); }
    static bool isWrite(const HttpRequest &request)
    {
        return request.method != "GET" && request.path.startsWith("/api/plugins/kanban/");
    }
    int writes() const
    {
        const QList<HttpRequest> requests = sim.sim->requests();
        return int(std::count_if(requests.cbegin(), requests.cend(), isWrite));
    }
    // The last change sent to the kanban plugin.
    HttpRequest lastWrite() const
    {
        const QList<HttpRequest> requests = sim.sim->requests();
        const auto write = std::find_if(requests.crbegin(), requests.crend(), isWrite);
        return write == requests.crend() ? HttpRequest() : *write;
    }

    // Lane id and the ids of its cards, lane after lane.
    QStringList lanes() const
    {
        QStringList lanes;
        for (const KanbanLane &lane : screen()->lanes()->values()) {
            QStringList ids;
            for (const KanbanCardContent &card : lane.cards->values())
                ids.append(card.taskID);
            lanes.append(lane.id + u'=' + ids.join(u','));
        }
        return lanes;
    }

    QString laneOfCard(const QString &taskID) const
    {
        QQuickItem *card = QuickTestSupport::findItem(QStringLiteral("kanban.task.") + taskID);
        for (QQuickItem *item = card; item; item = item->parentItem()) {
            if (item->objectName().startsWith(u"kanban.lane.") && !item->objectName().endsWith(u".cards"))
                return item->objectName().mid(12);
        }
        return {};
    }

    void clickMenuItem(const QString &opener, const QString &item)
    {
        clickItem(opener);
        QVERIFY(spinUntil([&] { return QuickTestSupport::isShown(item); }));
        clickItem(item);
    }

    // Drags the card by its centre onto the centre of the lane's list, in steps.
    void drag(const QString &taskID, const QString &laneID)
    {
        QVERIFY(spinUntil([&] {
            return QuickTestSupport::isShown(QStringLiteral("kanban.task.") + taskID)
                && QuickTestSupport::isShown(QStringLiteral("kanban.lane.") + laneID);
        }));
        QVERIFY(nextFrame());
        QQuickItem *card = QuickTestSupport::findItem(QStringLiteral("kanban.task.") + taskID);
        QQuickItem *lane = QuickTestSupport::findItem(QStringLiteral("kanban.lane.") + laneID);
        QVERIFY(card && lane);
        const QPoint from = card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint();
        const QPoint to = lane->mapToScene(QPointF(lane->width() / 2, lane->height() / 2)).toPoint();
        QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 12; ++step)
            QTest::mouseMove(window.get(), from + (to - from) * step / 12);
        QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, to);
    }
};
