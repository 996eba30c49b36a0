// The Bots grid against voderi-sim, driven by objectName: a card per bot in the server's order
// with its name and preview line as plain text (bot names and previews hold markup), a click that
// opens the bot's chat, and the overlay that tells loading from emptiness. Any QML warning fails.
#include "AppFixture.h"
#include "LoopbackListener.h"
#include "MarkupSeed.h"
#include "QuickTestSupport.h"
#include "RichTextWalk.h"
#include "SimBotCapabilities.h"
#include "botscreens/BotCard.h"
#include "conversation/Conversation.h"
#include "model/AgentWorkspace.h"
#include "shell/BotChatDestination.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

using namespace Qt::StringLiterals;
using QuickTestSupport::findItem;
using QuickTestSupport::isShown;

namespace {

const char *const hostQml = R"(
import QtQuick
import QtQuick.Controls
import Vellastrom

AppWindow {
    required property AppModel appModel
    width: 840
    height: 560
    visible: true

    BotsGrid {
        objectName: "bots.view"
        anchors.fill: parent
        model: appModel
        server: appModel.currentServer
    }
}
)";

// The application model on a simulator seeded with markup, and a window showing the grid.
struct GridFixture : AppFixture
{
    LoopbackListener listener;
    MarkupSeed markup{listener.url()};
    ServerWorkspace *server = nullptr;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    GridFixture()
    {
        QuickTestSupport::prepareEngine(engine);
        sim.sim->data() = SimData::fromSeed(markup.seed());
        addSavedConnection(markup.text(u"connection"_s), SimFixture::tokenCredentials());
    }

    ~GridFixture()
    {
        window.reset();
        if (server)
            server->close();
        drainEvents();
        model.reset();
        drainEvents();
    }

    void open()
    {
        start();
        server = model->currentServer();
        QVERIFY(server);
        QQmlComponent component(&engine);
        component.setData(hostQml, QUrl(u"qrc:/tests/botsgrid.qml"_s));
        window.reset(qobject_cast<QQuickWindow *>(
            component.createWithInitialProperties({{u"appModel"_s, QVariant::fromValue(model.get())}})));
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Right-clicks the card as a user opens its menu, and waits for the menu's item to show.
    [[nodiscard]] bool openCardMenu(const QString &card, const QString &item) const
    {
        const QQuickItem *cardItem = findItem(card);
        if (!cardItem)
            return false;
        QTest::mouseClick(window.get(), Qt::RightButton, {},
            cardItem->mapToScene(QPointF(cardItem->width() / 2, cardItem->height() / 2)).toPoint());
        return spinUntil([&] { return isShown(card + u".menu"_s + item); });
    }

    static QString labelText(const QString &objectName)
    {
        const QQuickItem *label = findItem(objectName);
        return label ? label->property("plainText").toString() : QString();
    }
};

// A page transition swallows clicks: wait for a sheet's stack to come to rest.
bool stackIsMoving(const QString &stack = u"bot.create.stack"_s)
{
    return QuickTestSupport::findObject(stack)->property("busy").toBool();
}

// Whether all of the item lies inside the container as drawn, where a click can reach it.
bool liesWithin(const QQuickItem *item, const QQuickItem *container)
{
    const QRectF bounds = container->mapRectToScene(QRectF(0, 0, container->width(), container->height()));
    return bounds.contains(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
}

// Turns the mouse wheel over the item's scrolling parent until the item lies within the container,
// as a user scrolls to it; each turn starts a short flick that is let come to rest.
bool scrollIntoView(QQuickItem *item, QQuickItem *container)
{
    QQuickItem *flickable = item->parentItem();
    while (flickable && !flickable->inherits("QQuickFlickable"))
        flickable = flickable->parentItem();
    if (!flickable)
        return false;
    const QPoint over = flickable->mapToScene(QPointF(flickable->width() / 2, flickable->height() / 2)).toPoint();
    for (int turn = 0; turn < 100 && !liesWithin(item, container); ++turn) {
        const bool down = item->mapToScene(QPointF()).y() > over.y();
        if (flickable->property(down ? "atYEnd" : "atYBeginning").toBool())
            break;
        QWheelEvent wheel(over, container->window()->mapToGlobal(over), QPoint(), QPoint(0, down ? -120 : 120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        wheel.setTimestamp(ulong(QDateTime::currentMSecsSinceEpoch()));
        QCoreApplication::sendEvent(container->window(), &wheel);
        spinUntil([&] { return !flickable->property("moving").toBool(); }, std::chrono::seconds(2));
    }
    return liesWithin(item, container);
}

void clearField(QQuickWindow *window)
{
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Backspace);
}

} // namespace

class BotsGridTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(u"Fusion"_s); }
    void init() { QuickTestSupport::failOnAnyWarning(); }
    void cardsShowTheServersBots();
    void aCardOpensItsBotChat();
    void aCardWaitsWhileItsBotChatOpens();
    void theOpenBotChatFeedsItsCard();
    void overlayTellsLoadingFromEmptiness();
    void cardMenuOpensTheSheets();
    void workspaceErrorsShowOneAfterAnother();
    void aLongNameKeepsTheTipSmall();
    void cardEdgesAreOpaque();
    void accessPageSwitchesOnlyWhatTheServerConfirmed();
    void newBotIsMadeAndListed();
};

void BotsGridTest::cardsShowTheServersBots()
{
    GridFixture f;
    f.open();
    runTask(f.server->refreshProfiles(false, CancellationToken()));
    runTask(f.server->refreshBotChatPreviews(CancellationToken()));
    const QList<AgentProfile> profiles = f.server->profiles();
    QVERIFY(profiles.size() >= 3);

    for (const AgentProfile &profile : profiles) {
        const QString card = u"bot."_s + profile.id;
        QVERIFY2(spinUntil([&] { return isShown(card); }), qPrintable(card));
        const BotCard expected = BotCard::of(profile, f.server->workspace(profile.id));
        QVERIFY(spinUntil([&] { return GridFixture::labelText(card + u".name"_s) == profile.name; }));
        QVERIFY(spinUntil([&] { return GridFixture::labelText(card + u".preview"_s) == expected.previewText(); }));
        QCOMPARE(GridFixture::labelText(card + u".model"_s), expected.modelText());
        // The model shows whole, or in 60% of the row when it is longer.
        const QQuickItem *model = findItem(card + u".model"_s);
        QVERIFY(model->width() >= std::min(model->implicitWidth(), model->parentItem()->width() * 0.6));
        QCOMPARE(isShown(card + u".updated"_s), expected.updatedAt().has_value());
    }
    // Cards follow the server's order, left to right and then down.
    const QPointF first = findItem(u"bot."_s + profiles.at(0).id)->mapToScene(QPointF());
    const QPointF second = findItem(u"bot."_s + profiles.at(1).id)->mapToScene(QPointF());
    QVERIFY(second.x() > first.x() || second.y() > first.y());
    QVERIFY(!isShown(u"bots.empty"_s));
    QVERIFY(!isShown(u"bots.loading"_s));

    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
    QCOMPARE(f.listener.requests(), QStringList());
}

void BotsGridTest::aCardOpensItsBotChat()
{
    GridFixture f;
    f.open();
    runTask(f.server->refreshProfiles(false, CancellationToken()));
    const QString bot = QString::fromUtf8(MarkupSeed::otherBot);
    const QString card = u"bot."_s + bot;
    QVERIFY(spinUntil([&] { return isShown(card); }));

    QuickTestSupport::click(findItem(card));
    QVERIFY(spinUntil([&] { return !f.server->botChatPath().isEmpty(); }));
    const ConversationRoute route = f.server->botChatPath().constLast();
    QCOMPARE(route.profileID, bot);
    const AgentWorkspace *workspace = f.server->workspace(bot);
    QVERIFY(workspace->botChat());
    QCOMPARE(route.sessionID, workspace->botChat()->id);
    QVERIFY(workspace->existingConversation(route.sessionID));
}

void BotsGridTest::aCardWaitsWhileItsBotChatOpens()
{
    GridFixture f;
    f.open();
    runTask(f.server->refreshProfiles(false, CancellationToken()));
    const QString bot = QString::fromUtf8(MarkupSeed::otherBot);
    const QString card = u"bot."_s + bot;
    QVERIFY(spinUntil([&] { return isShown(card); }));

    // The menu's "Open Bot Chat" opens the chat as a click on the card does.
    f.sim.sim->injectFault(SimFault::delay(800), 1, u"api/auth/ws-ticket"_s);
    QVERIFY(f.openCardMenu(card, u".open"_s));
    QCOMPARE(findItem(card + u".menu.open"_s)->property("plainText").toString(), u"Open Bot Chat"_s);
    QVERIFY(findItem(card + u".menu.open"_s)->isEnabled());
    QuickTestSupport::click(findItem(card + u".menu.open"_s));

    // While it opens, the card and the menu's item are disabled: a second request would take
    // over the first and leave the user on the grid.
    QVERIFY(spinUntil([&] { return !findItem(card)->isEnabled(); }));
    QuickTestSupport::click(findItem(card));
    QVERIFY(f.openCardMenu(card, u".open"_s));
    QVERIFY(!findItem(card + u".menu.open"_s)->isEnabled());
    QTest::keyClick(f.window.get(), Qt::Key_Escape);
    QVERIFY(spinUntil([&] { return !isShown(card + u".menu.open"_s); }));

    QVERIFY(spinUntil([&] { return !f.server->botChatPath().isEmpty(); }));
    QCOMPARE(f.server->botChatPath().constLast().profileID, bot);
    QVERIFY(spinUntil([&] { return findItem(card)->isEnabled(); }));
    QCOMPARE(f.listener.requests(), QStringList());
}

void BotsGridTest::theOpenBotChatFeedsItsCard()
{
    GridFixture f;
    f.open();
    runTask(f.server->refreshProfiles(false, CancellationToken()));
    BotChatDestination destination;
    destination.setServer(f.server);
    QVERIFY(!destination.hasRoute());

    // A path naming a chat that was never opened.
    const QString bot = QString::fromUtf8(MarkupSeed::otherBot);
    f.server->setBotChatPath({ConversationRoute{bot, u"never-opened"_s}});
    QVERIFY(destination.hasRoute());
    QCOMPARE(destination.conversation(), nullptr);

    runTask(f.model->openBotChat(bot, CancellationToken()));
    QVERIFY(spinUntil([&] { return destination.conversation() != nullptr; }));
    AgentWorkspace *workspace = f.server->workspace(bot);
    QCOMPARE(destination.workspace(), workspace);
    QVERIFY(destination.identity().endsWith(u'-' + bot + u'-' + workspace->botChat()->id));
    const int countBefore = workspace->botChat()->messageCount;

    // The message shows as the card's preview at once; once the reply ends the server's chat is
    // read again.
    Conversation *conversation = destination.conversation();
    conversation->startObservingSession();
    QVERIFY(spinUntil([&] { return conversation->activity() && !conversation->isLoading(); }));
    conversation->setDraft(u"Plan the **week**"_s);
    conversation->submit();
    QVERIFY(spinUntil([&] { return workspace->botChat()->preview == u"Plan the **week**"_s; }));
    QVERIFY(spinUntil([&] { return !conversation->isSending(); }));
    QVERIFY(spinUntil([&] { return workspace->botChat()->messageCount > countBefore; }));

    f.server->setBotChatPath({});
    QVERIFY(!destination.hasRoute());
    QCOMPARE(destination.conversation(), nullptr);
}

void BotsGridTest::overlayTellsLoadingFromEmptiness()
{
    GridFixture f;
    f.sim.sim->data().profiles.clear();
    f.sim.sim->injectFault(SimFault::delay(400), 1, u"api/profiles"_s, "GET");
    f.open();
    f.server->refreshProfiles(false);
    QVERIFY(spinUntil([] { return isShown(u"bots.loading"_s); }));
    QVERIFY(!isShown(u"bots.empty"_s));
    QVERIFY(spinUntil([] { return isShown(u"bots.empty"_s); }));
    QVERIFY(!isShown(u"bots.loading"_s));

    // One bot: the overlay goes.
    f.sim.sim->data().profiles.append(SimProfile{u"scout"_s, u"Scout"_s, std::nullopt});
    runTask(f.server->refreshProfiles(false, CancellationToken()));
    QVERIFY(spinUntil([] { return isShown(u"bot.scout"_s); }));
    QVERIFY(!isShown(u"bots.empty"_s));
}

void BotsGridTest::cardMenuOpensTheSheets()
{
    GridFixture f;
    f.open();
    runTask(f.server->refreshProfiles(false, CancellationToken()));
    const QString bot = QString::fromUtf8(MarkupSeed::namedBot);
    const QString card = u"bot."_s + bot;
    QVERIFY(spinUntil([&] { return isShown(card); }));
    const AgentProfile profile = f.server->profiles().at(0);
    QCOMPARE(profile.id, bot);

    const auto openMenuItem = [&](const QString &item) {
        QVERIFY(f.openCardMenu(card, item));
        QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
        QuickTestSupport::click(findItem(card + u".menu"_s + item));
    };

    // Bot settings for this bot.
    openMenuItem(u".settings"_s);
    QVERIFY(spinUntil([] { return isShown(u"bot.settings.name"_s); }));
    QCOMPARE(findItem(u"bot.settings.header.title"_s)->property("plainText").toString(), profile.name);
    QuickTestSupport::click(findItem(u"bot.settings.done"_s));
    QVERIFY(spinUntil([] { return !isShown(u"bot.settings.name"_s); }));

    // The icon editor for this bot, on the server's store.
    openMenuItem(u".icon"_s);
    QVERIFY(spinUntil([] { return isShown(u"botIcon.save"_s); }));
    QCOMPARE(findItem(u"botIcon.name"_s)->property("plainText").toString(), profile.name);
    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
    QuickTestSupport::click(findItem(u"botIcon.cancel"_s));
    QVERIFY(spinUntil([] { return !isShown(u"botIcon.save"_s); }));
    QCOMPARE(f.listener.requests(), QStringList());
}

// Bots that fail alike (a server outage) show one alert each, in bot order; after the last, a
// later failure shows too.
void BotsGridTest::workspaceErrorsShowOneAfterAnother()
{
    GridFixture f;
    f.open();
    runTask(f.server->refreshProfiles(false, CancellationToken()));
    const QList<AgentWorkspace *> workspaces = f.server->orderedWorkspaces();
    QVERIFY(workspaces.size() >= 3);
    const auto dismiss = [] {
        QVERIFY(spinUntil([] { return isShown(u"bots.errorAlert.ok"_s); }));
        QuickTestSupport::click(findItem(u"bots.errorAlert.ok"_s));
    };
    const QString outage = f.markup.text(u"error"_s);
    workspaces.at(1)->setError(outage);
    workspaces.at(0)->setError(outage);
    QVERIFY(spinUntil([] { return isShown(u"bots.errorAlert.ok"_s); }));
    QCOMPARE(GridFixture::labelText(u"bots.errorAlert.message"_s), outage);
    dismiss();
    QVERIFY(spinUntil([&] { return !workspaces.at(0)->error(); }));
    QCOMPARE(workspaces.at(1)->error(), outage);
    dismiss();
    QVERIFY(spinUntil([&] { return !workspaces.at(1)->error(); }));
    QVERIFY(spinUntil([] { return !isShown(u"bots.errorAlert"_s); }));

    workspaces.at(2)->setError(u"Later."_s);
    QVERIFY(spinUntil([] { return isShown(u"bots.errorAlert.ok"_s); }));
    QCOMPARE(GridFixture::labelText(u"bots.errorAlert.message"_s), u"Later."_s);
    dismiss();
    QVERIFY(spinUntil([&] { return !workspaces.at(2)->error(); }));
    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
    QCOMPARE(f.listener.requests(), QStringList());
}

// "Open bot chat with" a name of 5,000 characters: a few lines of a readable width.
void BotsGridTest::aLongNameKeepsTheTipSmall()
{
    GridFixture f;
    QString name;
    while (name.size() < 5000)
        name += f.markup.text(u"long name"_s) + u' ';
    f.sim.sim->data().profiles.prepend(SimProfile{u"verbose"_s, name, std::nullopt});
    f.open();
    runTask(f.server->refreshProfiles(false, CancellationToken()));
    QVERIFY(spinUntil([] { return isShown(u"bot.verbose"_s); }));
    const QQuickItem *card = findItem(u"bot.verbose"_s);
    QTest::mouseMove(f.window.get(), card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint());
    QVERIFY(spinUntil([] {
        QObject *tip = QuickTestSupport::findObject(u"bot.verbose.tip"_s);
        return tip && tip->property("opened").toBool();
    }));
    QObject *tip = QuickTestSupport::findObject(u"bot.verbose.tip"_s);
    QVERIFY(tip->property("width").toReal() <= 360);
    QVERIFY(tip->property("height").toReal() < f.window->height() / 4.0);
    // Drawn against its card, over the card's middle: not at the window's corner, not over the card.
    const auto *drawn = tip->property("background").value<QQuickItem *>();
    const QRectF tipBounds = drawn->mapRectToScene(QRectF(0, 0, drawn->width(), drawn->height()));
    const QRectF cardBounds = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    QVERIFY2(tipBounds.left() <= cardBounds.center().x() && cardBounds.center().x() <= tipBounds.right(),
        qPrintable(
            u"tip %1–%2, card centre %3"_s.arg(tipBounds.left()).arg(tipBounds.right()).arg(cardBounds.center().x())));
    QVERIFY2(qAbs(tipBounds.bottom() - cardBounds.top()) <= 6 || qAbs(tipBounds.top() - cardBounds.bottom()) <= 6,
        qPrintable(u"tip %1–%2, card %3–%4"_s.arg(tipBounds.top())
                       .arg(tipBounds.bottom())
                       .arg(cardBounds.top())
                       .arg(cardBounds.bottom())));
    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
    QCOMPARE(f.listener.requests(), QStringList());
}

// A translucent edge costs the software renderer worker threads on every frame the grid scrolls:
// each card's edge is the window's colour with the text's (or, under the pointer, the accent's)
// mixed in, opaque.
void BotsGridTest::cardEdgesAreOpaque()
{
    GridFixture f;
    f.open();
    runTask(f.server->refreshProfiles(false, CancellationToken()));
    const QString card = u"bot."_s + QString::fromUtf8(MarkupSeed::namedBot);
    QVERIFY(spinUntil([&] { return isShown(card); }));
    QQuickItem *cardItem = findItem(card);
    const auto *background = cardItem->property("background").value<QQuickItem *>();
    QVERIFY(background);
    const auto edge = [&] { return QQmlProperty::read(background, u"border.color"_s).value<QColor>(); };
    const QColor resting = edge();
    QCOMPARE(resting.alpha(), 255);
    QVERIFY(resting != QQmlProperty::read(cardItem, u"palette.window"_s).value<QColor>());

    // From outside the card: a move to where the pointer already is would not count.
    QTest::mouseMove(f.window.get(), QPoint(1, 1));
    QTest::mouseMove(
        f.window.get(), cardItem->mapToScene(QPointF(cardItem->width() / 2, cardItem->height() / 2)).toPoint());
    QVERIFY(spinUntil([&] { return cardItem->property("hovered").toBool(); }));
    QVERIFY(edge() != resting);
    QCOMPARE(edge().alpha(), 255);
}

void BotsGridTest::accessPageSwitchesOnlyWhatTheServerConfirmed()
{
    GridFixture f;
    const QString bot = QString::fromUtf8(MarkupSeed::namedBot);
    SimBotCapabilities::Bot &capabilities = f.sim.sim->botCapabilities().bot(bot);
    capabilities.servers.append({u"files"_s, u"Local disk"_s, true, u"toolkit"_s});
    capabilities.servers.append({u"github"_s, u"Issues and pulls"_s, false, std::nullopt});
    f.open();
    runTask(f.server->refreshProfiles(false, CancellationToken()));
    const QString card = u"bot."_s + bot;
    QVERIFY(spinUntil([&] { return isShown(card); }));

    // The card's menu, the bot's settings, its MCP servers.
    QVERIFY(f.openCardMenu(card, u".settings"_s));
    QuickTestSupport::click(findItem(card + u".menu.settings"_s));
    QVERIFY(spinUntil([] { return isShown(u"bot.settings.mcp"_s) && !stackIsMoving(u"bot.settings.stack"_s); }));
    // The bot's long name pushes the links below the sheet's fold: the form scrolls to them.
    QVERIFY(scrollIntoView(findItem(u"bot.settings.mcp"_s), findItem(u"bot.settings.stack"_s)));
    QuickTestSupport::click(findItem(u"bot.settings.mcp"_s));
    QVERIFY(spinUntil([] { return isShown(u"bot.access.mcp.github"_s); }));
    QVERIFY(spinUntil([] { return !isShown(u"bot.access.loading"_s) && !stackIsMoving(u"bot.settings.stack"_s); }));
    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());

    // The bot's long name heads the list on one line, cut short with an ellipsis at the page's edge.
    QQuickItem *botName = findItem(u"bot.access.botName"_s);
    QVERIFY(isShown(botName));
    QCOMPARE(botName->property("plainText").toString(), f.markup.text(u"bot name"_s));
    QVERIFY(spinUntil([&] { return botName->property("truncated").toBool(); }));
    QVERIFY(botName->width() <= findItem(u"bot.access.rows"_s)->width());

    // A plugin's server is shown locked; the others can be switched.
    const auto toggle = [](const QString &id) { return findItem(u"bot.access.mcp."_s + id); };
    QVERIFY(!toggle(u"files"_s)->isEnabled());
    QVERIFY(toggle(u"files"_s)->property("checked").toBool());
    QVERIFY(toggle(u"github"_s)->isEnabled());
    QVERIFY(!toggle(u"github"_s)->property("checked").toBool());

    // The search finds a server by its description, in any case.
    QuickTestSupport::typeInto(u"bot.access.search"_s, u"PULLS"_s);
    QVERIFY2(spinUntil([] {
        return qobject_cast<QAbstractItemModel *>(QuickTestSupport::findObject(u"bot.access.list"_s))->rowCount() == 1;
    }),
        qPrintable(findItem(u"bot.access.search"_s)->property("text").toString()));
    QVERIFY(spinUntil([&] { return !toggle(u"files"_s) || !isShown(toggle(u"files"_s)); }));
    QVERIFY(isShown(u"bot.access.mcp.github"_s));
    clearField(f.window.get());
    QVERIFY(spinUntil([] { return isShown(u"bot.access.mcp.files"_s); }));

    const auto flip = [&](const QString &id) { QuickTestSupport::click(toggle(id)); };

    // A switch moves only once the server confirmed, and nothing else can change meanwhile.
    f.sim.sim->injectFault(SimFault::delay(600), 1, u"api/mcp/servers"_s, "PUT");
    flip(u"github"_s);
    QVERIFY(spinUntil([&] { return !toggle(u"github"_s)->isEnabled(); }));
    QVERIFY(!toggle(u"github"_s)->property("checked").toBool());
    QVERIFY(spinUntil([] { return isShown(u"bot.access.saved"_s); }));
    QVERIFY(toggle(u"github"_s)->property("checked").toBool());
    QVERIFY(toggle(u"github"_s)->isEnabled());
    QVERIFY(capabilities.servers.at(1).enabled);

    // A failed write reads the list again: the server's new item shows with the write's error.
    capabilities.servers.append({u"slack"_s, u"Channels"_s, false, std::nullopt});
    f.sim.sim->injectFault(SimFault::withStatus(500), 1, u"api/mcp/servers"_s, "PUT");
    flip(u"github"_s);
    QVERIFY(spinUntil([] { return isShown(u"bot.access.error"_s); }));
    QVERIFY(spinUntil([] { return isShown(u"bot.access.mcp.slack"_s); }));
    QVERIFY(toggle(u"github"_s)->property("checked").toBool());
    QVERIFY(!isShown(u"bot.access.saved"_s));
    QVERIFY(isShown(u"bot.access.retry"_s));
    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
    QCOMPARE(f.listener.requests(), QStringList());
}

void BotsGridTest::newBotIsMadeAndListed()
{
    GridFixture f;
    const QString assistant = f.markup.text(u"default bot"_s);
    f.sim.sim->data().profiles.prepend(SimProfile{u"default"_s, assistant, std::nullopt});
    f.open();
    runTask(f.server->refreshProfiles(false, CancellationToken()));
    QVERIFY(spinUntil([] { return isShown(u"bot.writer"_s); }));

    QuickTestSupport::findObject(u"bots.view"_s)->setProperty("creatingBot", true);
    QVERIFY(spinUntil([] { return isShown(u"bot.create.name"_s); }));
    QVERIFY(!findItem(u"bot.create.save"_s)->isEnabled());
    QuickTestSupport::typeInto(u"bot.create.name"_s, u" Scout "_s);
    QVERIFY(spinUntil([] { return findItem(u"bot.create.save"_s)->isEnabled(); }));
    // The first choice is the bot "default", by its name.
    QCOMPARE(findItem(u"bot.create.template"_s)->property("displayText").toString(), assistant);
    // A bot that arrives meanwhile is a choice too.
    f.sim.sim->data().profiles.append(SimProfile{u"late"_s, u"Late bot"_s, std::nullopt});
    runTask(f.server->refreshProfiles(false, CancellationToken()));
    QObject *choices = QuickTestSupport::findObject(u"bot.create.template"_s);
    QVERIFY(spinUntil([&] { return choices->property("count").toInt() == int(f.server->profiles().size()) + 1; }));
    QCOMPARE(choices->property("displayText").toString(), assistant);
    // Start fresh.
    QuickTestSupport::findObject(u"bot.create.form"_s)->setProperty("templateID", QString());
    QCOMPARE(choices->property("displayText").toString(), u"Start fresh"_s);
    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
    QuickTestSupport::click(findItem(u"bot.create.save"_s));

    // The success step, and the new bot's card in the grid.
    QVERIFY(spinUntil([] { return isShown(u"bot.create.ready"_s); }));
    QVERIFY(spinUntil([] { return isShown(u"bot.scout"_s); }));
    const QList<HttpRequest> creations = f.sim.sim->requestsTo("POST", "/api/profiles");
    QCOMPARE(creations.size(), 1);
    QCOMPARE(JSONValue::parse(creations[0].body)[u"name"].string(), std::optional(u"scout"_s));

    QCOMPARE(QuickTestSupport::richTextItems(), QStringList());

    // Each kind's link, with the chevron of a link to a page at its trailing end, opens the new
    // bot's access list of that kind, and Back returns.
    for (const QString &kind : {u"plugins"_s, u"mcp"_s, u"skills"_s}) {
        QVERIFY2(spinUntil([&] { return isShown(u"bot.create."_s + kind) && !stackIsMoving(); }), qPrintable(kind));
        const QQuickItem *link = findItem(u"bot.create."_s + kind);
        const QQuickItem *chevron = findItem(u"bot.create."_s + kind + u".chevron"_s);
        QVERIFY2(chevron && chevron->isVisible() && liesWithin(chevron, link), qPrintable(kind));
        QVERIFY(chevron->mapToItem(link, QPointF()).x() > link->width() * 0.8);
        QuickTestSupport::click(findItem(u"bot.create."_s + kind));
        QVERIFY2(spinUntil([&] { return isShown(u"bot.access."_s + kind); }), qPrintable(kind));
        QVERIFY(spinUntil([] { return !isShown(u"bot.access.loading"_s); }));
        QVERIFY(isShown(u"bot.access.guidance"_s));
        QCOMPARE(findItem(u"bot.create.header.title"_s)->property("plainText").toString(),
            findItem(u"bot.access."_s + kind)->property("title").toString());
        QVERIFY(spinUntil([] { return !stackIsMoving(); }));
        QuickTestSupport::click(findItem(u"bot.create.back"_s));
        QVERIFY(spinUntil([&] { return !isShown(u"bot.access."_s + kind); }));
    }
    QCOMPARE(f.sim.sim->requestCount("GET", "/api/skills"), 1);
    QuickTestSupport::click(findItem(u"bot.create.done"_s));
    QVERIFY(spinUntil([] { return !isShown(u"bot.create.ready"_s); }));
    QCOMPARE(f.listener.requests(), QStringList());
}

QTEST_MAIN(BotsGridTest)
#include "tst_botsgrid.moc"
