// The Bots tab with 50 bots (a third with photo icons, a third with symbols, a third with drawn
// chicks), drawn by Qt Quick's software renderer in a window of 1280 × 800: the time until the
// grid shows and until the cards just below it are built, then, while it scrolls down to the last
// card and back up at 60 steps a second, the longest the GUI thread was held in each frame (the
// frame's own work and whatever ran after it before the next step: a frame waits for that, but
// not for the screen's refresh), and the memory the grid takes. The way down builds cards, the
// way up reuses those that left the view. The anchor, scrolled the same way in the same run: a
// bare GridView of the same cells, each card a picture and five texts. Each round opens both in
// windows of their own, ours first in one round and the bare grid first in the next, so that
// neither alone pays what the first grid of a process sets up; the figures are the minimum, median
// and maximum over the rounds. The simulator answers from a thread of its own, so the GUI thread
// does only the application's work. Last, the time to build a dozen cards at once and draw them:
// what each card scrolling in costs, paid in the idle time before it shows. --smoke runs 2 rounds
// of 12 bots. Run it on a display, e.g.
//   scripts/test-env build/test/bench/bench_bots_grid
#include "BareWindow.h"
#include "BenchTiming.h"
#include "QuickTestSupport.h"
#include "SavedServerApp.h"
#include "SimThread.h"
#include "Smoke.h"
#include "StallWatch.h"
#include "bots/BotAppearanceStore.h"
#include "model/ServerWorkspace.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Pixels the grid moves between two frames: a brisk scroll of about 1500 pixels a second.
constexpr double scrollStep = 25;
// The time between two steps: one frame at 60 Hz.
constexpr qint64 stepNanoseconds = 16'666'667;

const char *const hostQml = R"(
import QtQuick
import Vellastrom

AppWindow {
    id: window
    required property AppModel appModel
    width: 1280
    height: 800
    visible: true
    BotsGrid {
        anchors.fill: parent
        model: window.appModel
        server: window.appModel.currentServer
    }
}
)";

JSONValue seed(int botCount)
{
    JSONArray profiles;
    for (int i = 0; i < botCount; ++i) {
        profiles.append(JSONObject{{u"name"_s, u"bot%1"_s.arg(i)},
            {u"display_name"_s, u"Bot %1 for the release checks and the weekly report"_s.arg(i)},
            {u"model"_s, u"sim-large"_s}});
    }
    return JSONObject{{u"users"_s, JSONArray{}}, {u"tokens"_s, JSONArray{u"bench-token"_s}}, {u"profiles"_s, profiles}};
}

// A photo as the icon editor stores one: 512 × 384, JPEG.
QByteArray photo(int seed)
{
    QImage image(512, 384, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 512, 384);
    sky.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 120, 230));
    sky.setColorAt(1, QColor::fromHsv((seed * 37 + 90) % 360, 200, 90));
    painter.fillRect(image.rect(), sky);
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.write(image);
    return jpeg;
}

BotAppearance icon(int bot)
{
    const auto symbol = BotAppearance::symbols[size_t(bot) % BotAppearance::symbols.size()].toString();
    const auto color = BotAppearance::colors[size_t(bot) % BotAppearance::colors.size()].toString();
    switch (bot % 3) {
    case 0:
        return BotAppearance(symbol, color, photo(bot), BotIconStyle::photo, ChickAvatar::classic);
    case 1:
        return BotAppearance(symbol, color, std::nullopt, BotIconStyle::symbol, ChickAvatar::classic);
    default:
        QRandomGenerator generator{quint32(bot)};
        return BotAppearance(symbol, color, std::nullopt, BotIconStyle::chick, ChickAvatar::random(generator));
    }
}

// A card as the grid's cells hold one, the index-th of a window's width.
const char *const cardQml = R"(
import QtQuick
import Vellastrom

Item {
    required property BotAppearanceStore store
    required property int index
    x: (index % 3) * 420
    y: Math.floor(index / 3) * 240
    width: 400
    height: 232
    BotCardView {
        anchors.fill: parent
        appearances: parent.store
        profileID: "bot" + parent.index
        name: "Bot " + parent.index + " for the release checks and the weekly report"
        previewText: "The release checks passed on every platform; the weekly report waits for a review."
        updatedText: "5 min ago"
        statusText: "Ready"
        modelText: "sim-large"
    }
}
)";

// The anchor: a bare GridView of the same cells, each card a picture and five texts, scrolled the
// same way in the same run.
const char *const bareGridQml = R"(
import QtQuick

Window {
    id: window
    required property real cellWidth
    required property real cellHeight
    required property url picture
    required property int cards
    width: 1280
    height: 800
    visible: true
    color: "white"
    GridView {
        objectName: "bare.grid"
        anchors.fill: parent
        anchors.leftMargin: 15
        anchors.rightMargin: 15
        topMargin: 15
        bottomMargin: 15
        clip: true
        model: window.cards
        reuseItems: true
        cellWidth: window.cellWidth
        cellHeight: window.cellHeight
        delegate: Rectangle {
            required property int index
            width: GridView.view.cellWidth - 18
            height: GridView.view.cellHeight - 18
            radius: 12
            border.width: 1
            border.color: "#e0e0e0"
            Image {
                id: picture
                x: 20; y: 20; width: 52; height: 52
                source: window.picture
                sourceSize: Qt.size(104, 104)
                fillMode: Image.PreserveAspectCrop
            }
            Text {
                id: name
                anchors.left: picture.right; anchors.leftMargin: 12; anchors.right: parent.right
                anchors.rightMargin: 20; y: 20
                textFormat: Text.PlainText
                text: "Bot " + index + " for the release checks and the weekly report"
                font.pointSize: 13; font.weight: Font.DemiBold
                wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight
            }
            Text {
                anchors.left: name.left; anchors.right: name.right; anchors.top: name.bottom
                anchors.topMargin: 5
                textFormat: Text.PlainText
                text: "5 min ago"
                font.pointSize: 10
            }
            Text {
                id: preview
                x: 20; y: 110; width: parent.width - 40
                textFormat: Text.PlainText
                text: "The release checks passed on every platform; the weekly report waits for a review."
                wrapMode: Text.Wrap; maximumLineCount: 4; elide: Text.ElideRight
            }
            Text {
                x: 20; anchors.bottom: parent.bottom; anchors.bottomMargin: 20
                textFormat: Text.PlainText
                text: "Ready"
                font.pointSize: 10
            }
            Text {
                anchors.right: parent.right; anchors.rightMargin: 20; anchors.bottom: parent.bottom
                anchors.bottomMargin: 20
                textFormat: Text.PlainText
                text: "sim-large"
                font.pointSize: 10
            }
        }
    }
}
)";

constexpr int cardsAtOnce = 12;

struct Frames
{
    std::vector<double> milliseconds;

    double at(double fraction) const
    {
        std::vector<double> sorted = milliseconds;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, size_t(fraction * double(sorted.size())))];
    }
    long over(double limit) const
    {
        return std::count_if(milliseconds.begin(), milliseconds.end(), [limit](double ms) { return ms > limit; });
    }
};

// One step a frame: move the grid, let the frame showing it reach the screen and the next step's
// time come, and keep the longest the GUI thread was held meanwhile.
Frames scroll(QQuickWindow *window, QQuickItem *grid, double from, double to)
{
    StallWatch watch;
    bool swapped = false;
    const QMetaObject::Connection connection
        = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { swapped = true; });
    Frames frames;
    const double direction = to > from ? 1 : -1;
    for (double y = from; direction * (to - y) > 0;) {
        y = direction > 0 ? std::min(to, y + scrollStep) : std::max(to, y - scrollStep);
        swapped = false;
        QElapsedTimer step;
        step.start();
        watch.start();
        grid->setProperty("contentY", y);
        spinUntil([&] { return swapped && step.nsecsElapsed() >= stepNanoseconds; }, std::chrono::seconds(2));
        frames.milliseconds.push_back(watch.stop());
    }
    QObject::disconnect(connection);
    return frames;
}

struct Scrolled
{
    Frames down;
    Frames up;
    long memoryAtBottom = 0;
};

// Down to the last card, then back up to the first.
Scrolled scrollDownAndUp(QQuickWindow *window, QQuickItem *grid)
{
    const double top = grid->property("originY").toDouble() - grid->property("topMargin").toDouble();
    const double bottom = grid->property("originY").toDouble() + grid->property("contentHeight").toDouble()
        + grid->property("bottomMargin").toDouble() - grid->height();
    Scrolled scrolled;
    scrolled.down = scroll(window, grid, top, bottom);
    scrolled.memoryAtBottom = residentKilobytes();
    scrolled.up = scroll(window, grid, bottom, top);
    return scrolled;
}

// Our grid in the application's window, opened and shown.
struct OurGrid
{
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *grid = nullptr;
    double openMilliseconds = 0;
    double builtMilliseconds = 0;
};

std::optional<OurGrid> openOurGrid(QQmlEngine &engine, AppModel &model)
{
    QQmlComponent component(&engine);
    component.setData(hostQml, QUrl(u"qrc:/bench/host.qml"_s));
    QElapsedTimer opening;
    opening.start();
    OurGrid ours;
    ours.window.reset(qobject_cast<QQuickWindow *>(
        component.createWithInitialProperties({{u"appModel"_s, QVariant::fromValue(&model)}})));
    if (!ours.window) {
        std::fprintf(stderr, "bench_bots_grid: %s\n", qPrintable(component.errorString()));
        return std::nullopt;
    }
    // The application's engine builds what views load asynchronously in the window's idle time;
    // this one does the same.
    engine.setIncubationController(ours.window->incubationController());
    ours.grid = qobject_cast<QQuickItem *>(QuickTestSupport::findObject(u"bots.grid"_s));
    if (!ours.grid || !spinUntil([&] { return QuickTestSupport::isShown(u"bot.bot0"_s); }, std::chrono::seconds(30))) {
        std::fprintf(stderr, "bench_bots_grid: the grid did not show\n");
        return std::nullopt;
    }
    awaitFrame(ours.window.get());
    ours.openMilliseconds = double(opening.nsecsElapsed()) / 1e6;
    // Cards just below the view are built in the window's idle time after it first shows.
    QQmlIncubationController *incubation = engine.incubationController();
    spinUntil([&] { return incubation->incubatingObjectCount() == 0; }, std::chrono::seconds(30));
    ours.builtMilliseconds = double(opening.nsecsElapsed()) / 1e6;
    return ours;
}

// A figure of ours, and of the bare grid when it has one, over the rounds.
void printSpread(const char *what, const std::vector<double> &ours, const std::vector<double> &bare, const char *unit)
{
    const Spread a = spreadOf(ours);
    std::printf("  %-44s %6.1f %6.1f %6.1f %-3s", what, a.min, a.median, a.max, unit);
    if (!bare.empty()) {
        const Spread b = spreadOf(bare);
        std::printf(" %6.1f %6.1f %6.1f %s", b.min, b.median, b.max, unit);
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(u"Fusion"_s);
    const bool smoke = smokeRun(argc, argv);
    const int botCount = smoke ? 12 : 50;
    const int rounds = smoke ? 2 : 6;

    SimThread sim(SimData::fromSeed(seed(botCount)));
    const QString listenError
        = sim.with([](SimServer &server) { return server.listen() ? QString() : server.listenError(); });
    if (!listenError.isEmpty()) {
        std::fprintf(stderr, "bench_bots_grid: %s\n", qPrintable(listenError));
        return 1;
    }
    SavedServerApp app(sim.with([](SimServer &server) { return server.baseUrl(); }), u"bench-token"_s);
    AppModel &model = *app.model;
    ServerWorkspace *server = model.currentServer();
    runTask(server->refreshProfiles(false, CancellationToken()));
    if (server->profiles().size() != botCount) {
        std::fprintf(stderr, "bench_bots_grid: the server listed %lld bots\n", qlonglong(server->profiles().size()));
        return 1;
    }
    for (int bot = 0; bot < botCount; ++bot)
        server->appearances()->save(icon(bot), u"bot%1"_s.arg(bot), std::nullopt);

    QTemporaryDir scratch;
    const QString picturePath = scratch.filePath(u"photo.jpg"_s);
    {
        QFile file(picturePath);
        if (!file.open(QIODevice::WriteOnly) || file.write(photo(1)) < 0)
            return 1;
    }

    QQmlEngine engine;
    QuickTestSupport::prepareEngine(engine);
    QQmlComponent bareComponent(&engine);
    bareComponent.setData(bareGridQml, QUrl(u"qrc:/bench/bare.qml"_s));
    const QString lastCard = u"bot.bot%1"_s.arg(botCount - 1);

    std::vector<double> opened;
    std::vector<double> built;
    long shownKilobytes = 0;
    long scrolledKilobytes = 0;
    // By direction: the median, the 95th percentile and the worst of each round's frames, and how
    // many frames held the GUI thread over 16 ms, ours and the bare grid's.
    struct Figures
    {
        std::vector<double> median, high, worst, over;
        size_t frameCount = 0;
        void add(const Frames &frames)
        {
            frameCount = frames.milliseconds.size();
            median.push_back(frames.at(0.5));
            high.push_back(frames.at(0.95));
            worst.push_back(frames.at(1.0));
            over.push_back(double(frames.over(16)));
        }
    };
    Figures oursDown, oursUp, bareDown, bareUp;
    std::vector<double> medianRatios;
    QVariant cellWidth;
    QVariant cellHeight;
    for (int round = 0; round < rounds; ++round) {
        std::optional<Scrolled> ours;
        std::optional<Scrolled> bare;
        const auto runOurs = [&] {
            const long before = residentKilobytes();
            std::optional<OurGrid> grid = openOurGrid(engine, model);
            if (!grid)
                return false;
            opened.push_back(grid->openMilliseconds);
            built.push_back(grid->builtMilliseconds);
            const long shown = residentKilobytes();
            ours = scrollDownAndUp(grid->window.get(), grid->grid);
            if (!QuickTestSupport::isShown(lastCard) && !QuickTestSupport::isShown(u"bot.bot0"_s)) {
                std::fprintf(stderr, "bench_bots_grid: the grid did not scroll\n");
                return false;
            }
            if (round == 0) {
                shownKilobytes = shown - before;
                scrolledKilobytes = ours->memoryAtBottom - shown;
            }
            cellWidth = grid->grid->property("cellWidth");
            cellHeight = grid->grid->property("cellHeight");
            return true;
        };
        const auto runBare = [&] {
            std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(
                bareComponent.createWithInitialProperties({{u"cellWidth"_s, cellWidth}, {u"cellHeight"_s, cellHeight},
                    {u"picture"_s, QUrl::fromLocalFile(picturePath)}, {u"cards"_s, botCount}})));
            auto *grid = window ? window->findChild<QQuickItem *>(u"bare.grid"_s) : nullptr;
            if (!grid) {
                std::fprintf(stderr, "bench_bots_grid: %s\n", qPrintable(bareComponent.errorString()));
                return false;
            }
            engine.setIncubationController(window->incubationController());
            awaitFrame(window.get());
            spinUntil(
                [&] { return engine.incubationController()->incubatingObjectCount() == 0; }, std::chrono::seconds(30));
            bare = scrollDownAndUp(window.get(), grid);
            return true;
        };
        // The bare grid takes the size of our cells, so our grid opens first in the first round.
        const bool oursFirst = round % 2 == 0;
        if (!(oursFirst ? runOurs() && runBare() : runBare() && runOurs()))
            return 1;
        oursDown.add(ours->down);
        oursUp.add(ours->up);
        bareDown.add(bare->down);
        bareUp.add(bare->up);
        medianRatios.push_back((ours->down.at(0.5) + ours->up.at(0.5)) / (bare->down.at(0.5) + bare->up.at(0.5)));
    }

    std::printf("%-52s %12d\n", "bots (photo, symbol and chick icons)", botCount);
    std::printf("%d rounds, ours first in rounds 1, 3, …; min, median and max of the rounds\n", rounds);
    std::printf("  %-44s %24s %24s\n", "", "ours, min median max", "bare grid, min median max");
    printSpread("grid opened and first drawn", opened, {}, "ms");
    printSpread("cards below the view built in idle time", built, {}, "ms");
    for (const auto &[name, frames, anchor] :
        {std::tuple{"down", &oursDown, &bareDown}, std::tuple{"up", &oursUp, &bareUp}}) {
        std::printf("scrolling %s, %zu frames of %.0f px\n", name, frames->frameCount, scrollStep);
        printSpread("GUI thread held in a frame, median", frames->median, anchor->median, "ms");
        printSpread("GUI thread held in a frame, 95th percentile", frames->high, anchor->high, "ms");
        printSpread("GUI thread held in a frame, worst", frames->worst, anchor->worst, "ms");
        printSpread("frames that held it over 16 ms", frames->over, anchor->over, "");
    }
    const Spread ratio = spreadOf(medianRatios);
    std::printf("ratio of the median frames, ours / bare grid: min %.2f, median %.2f, max %.2f\n", ratio.min,
        ratio.median, ratio.max);
    std::printf("%-52s %12.1f MB\n", "memory of the window with the grid shown", double(shownKilobytes) / 1024);
    std::printf("%-52s %12.1f MB\n", "memory added by building every card", double(scrolledKilobytes) / 1024);
    std::printf("%-52s %12.1f MB\n", "resident memory in all", double(residentKilobytes()) / 1024);

    // Cards built outside the grid, a few times over: the median of the rounds.
    std::optional<OurGrid> host = openOurGrid(engine, model);
    if (!host)
        return 1;
    QQmlComponent cardComponent(&engine);
    cardComponent.setData(cardQml, QUrl(u"qrc:/bench/card.qml"_s));
    std::vector<double> building;
    for (int round = 0; round < (smoke ? 1 : 7); ++round) {
        std::vector<std::unique_ptr<QObject>> cards;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < cardsAtOnce; ++i) {
            auto *card = qobject_cast<QQuickItem *>(cardComponent.createWithInitialProperties(
                {{u"store"_s, QVariant::fromValue(server->appearances())}, {u"index"_s, i}}));
            if (!card) {
                std::fprintf(stderr, "bench_bots_grid: %s\n", qPrintable(cardComponent.errorString()));
                return 1;
            }
            card->setParentItem(host->window->contentItem());
            cards.emplace_back(card);
        }
        awaitFrame(host->window.get());
        building.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const Spread cards = spreadOf(building);
    std::printf("%-52s %6.1f %6.1f %6.1f ms\n",
        qPrintable(u"%1 cards built at once and first drawn, min/median/max"_s.arg(cardsAtOnce)), cards.min,
        cards.median, cards.max);
    return 0;
}
