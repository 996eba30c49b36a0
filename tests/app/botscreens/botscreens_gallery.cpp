// Shows the icon editor (a chick, a symbol and a photo) and the bot settings, then the Bots tab
// (the grid, the new bot sheet and a bot's access list) on a server whose texts hold markup, in
// light and dark, in the smallest window (840 × 560) and a roomy one, and saves screenshots to the
// folder given as the first argument. Run it under a display:
//   scripts/test-env build/test/tests/app/botscreens/botscreens_gallery /tmp/botscreens-shots
#include "AppFixture.h"
#include "LoopbackListener.h"
#include "MarkupSeed.h"
#include "QuickTestSupport.h"
#include "SimBotCapabilities.h"
#include "SimFixture.h"
#include "bots/BotAppearanceStore.h"
#include "botscreens/BotAppearanceDraft.h"
#include "defaults/MemoryUserDefaults.h"
#include "design/BotIconView.h"
#include "design/SymbolImageProvider.h"
#include "model/ServerWorkspace.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>

// Renders two scenes, the icon editor with the settings sheet and then the Bots tab, in a light
// and then a dark pass, each at two window sizes, and writes the shots as PNG files. main owns one
// simulated workspace and one JPEG that serve both passes; the Bots tab builds its own application
// and server in each pass. Both scenes are driven from C++ through QML properties and object
// names: change something, wait until the screen has settled, call save. The import links in the
// static QML module that the inline QML needs for `import Vellastrom`.
Q_IMPORT_QML_PLUGIN(VellastromPlugin)

using namespace Qt::StringLiterals;

namespace {

// The tags and the ampersand show whether a view takes the name for markup. U+202E draws what
// follows it from right to left, so "gnp.exe" reads as "exe.png" on screen, and the length forces
// wrapping or eliding.
const QString botName = u"<b>Research</b> & Q&A assistant \u202Egnp.exe with a name long enough to wrap"_s;

// The palette belongs to the whole application and stays in force until the next call, so each
// pass sets it before it makes a window.
void usePalette(bool dark)
{
    const QColor text = dark ? QColor(239, 240, 241) : QColor(35, 38, 41);
    const QColor window = dark ? QColor(49, 54, 59) : QColor(239, 240, 241);
    // The order is window text, button, light, dark, mid, text, bright text, base, window. The
    // shades derive from the window colour: in dark its brightest channel is 59, so light comes to
    // about 77 (× 1.3), dark to about 45 (÷ 1.3) and mid to about 51 (÷ 1.15).
    QPalette palette(text, window, window.lighter(130), window.darker(130), window.darker(115), text, Qt::white,
        dark ? QColor(35, 38, 41) : QColor(252, 252, 252), window);
    QGuiApplication::setPalette(palette);
}

// Draws the picture in memory and returns it as JPEG bytes, so no image file has to lie beside the
// program. At 4:3 it is not square, which makes an icon's fitting of a photo visible.
QByteArray samplePhoto()
{
    QImage image(512, 384, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 384);
    sky.setColorAt(0, QColor(0x6F, 0x9F, 0xE3));
    sky.setColorAt(1, QColor(0xF3, 0xBD, 0x93));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(0x36, 0x53, 0x64));
    painter.setPen(Qt::NoPen);
    // The ellipse reaches from y = 260 to y = 580 and the image ends at 384, so only its top
    // shows, as a hill along the lower edge.
    painter.drawEllipse(QPointF(256, 420), 260, 160);
    // The painter lives until the function returns, so the drawing is ended here, before the image
    // is read for encoding.
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, since a buffer has no file suffix to tell it from.
    QImageWriter(&buffer, "jpeg").write(image);
    return jpeg;
}

void save(QQuickWindow *window, const QString &path)
{
    // Waiting this way keeps the event loop running, so openings, transitions and repaints go on
    // before the window is grabbed. The image format follows from the path's suffix.
    QTest::qWait(400);
    window->grabWindow().save(path);
    std::printf("%s\n", qPrintable(path));
}

// Photos are decoded off the GUI thread, and a loaded machine may take a while: a shot of the grid
// waits until no icon is still waiting for its photo.
bool iconsDrawn(const QQuickItem *item)
{
    // The cast gives null for items of other types, which are then searched through their children
    // only.
    if (const auto *icon = qobject_cast<const BotIconView *>(item); icon && icon->content() == u"nothing"_s)
        return false;
    const QList<QQuickItem *> children = item->childItems();
    // Walks the visual tree to its leaves. all_of is true for an empty list, so a branch without
    // icons counts as drawn and one waiting icon anywhere makes the whole result false.
    return std::all_of(children.cbegin(), children.cend(), iconsDrawn);
}

// `appModel` is required, so the window can only be made with its initial properties. The object
// name is how showBotsTab finds the grid to set `creatingBot` and `editingProfile` on it.
const char *const tabQml = R"(
import QtQuick
import Vellastrom

AppWindow {
    required property AppModel appModel
    visible: true
    BotsGrid {
        objectName: "bots.view"
        anchors.fill: parent
        model: appModel
        server: appModel.currentServer
    }
}
)";

// The Bots tab of a server with a dozen bots, each third with a photo, a symbol or a chick.
void showBotsTab(const QDir &folder, bool dark, const QByteArray &photo)
{
    AppFixture app;
    LoopbackListener listener;
    MarkupSeed markup{listener.url()};
    // This replaces the simulator's data as a whole, so the extra profiles have to be appended
    // after it.
    app.sim.sim->data() = SimData::fromSeed(markup.seed());
    const QStringList names{u"Scout"_s, u"Release checks"_s, u"Weekly report writer with a long name"_s, u"Triage"_s,
        u"Docs"_s, u"Ops"_s, u"Research"_s, u"Mail"_s, u"Calendar"_s};
    for (int i = 0; i < names.size(); ++i)
        app.sim.sim->data().profiles.append(SimProfile{u"helper%1"_s.arg(i), names[i], std::nullopt});
    const QString bot = QString::fromUtf8(MarkupSeed::namedBot);
    SimBotCapabilities::Bot &capabilities = app.sim.sim->botCapabilities().bot(bot);
    // One server is on and provided by a plugin, the next is off and free to be switched, so the
    // access page shows both kinds of row. The wait for that page looks for the row "github".
    capabilities.servers.append({u"files"_s, u"Local disk"_s, true, u"toolkit"_s});
    capabilities.servers.append({u"github"_s, u"Issues and pulls"_s, false, std::nullopt});
    app.addSavedConnection(markup.text(u"connection"_s), SimFixture::tokenCredentials());
    app.start();
    ServerWorkspace *server = app.loadedServer();
    // A copy, so the bots made further down do not change it.
    const QList<AgentProfile> profiles = server->profiles();
    for (int i = 0; i < profiles.size(); ++i) {
        // The index wraps around at the end of each list, so any number of profiles gets a symbol
        // and a colour.
        const auto symbol = BotAppearance::symbols[size_t(i) % BotAppearance::symbols.size()].toString();
        const auto color = BotAppearance::colors[size_t(i) % BotAppearance::colors.size()].toString();
        // Seeded with the row, so the generator gives a bot the same numbers in both palettes and
        // in each run.
        QRandomGenerator generator{quint32(i)};
        // The remainder chooses the style: rows 0, 3 and 6 get the photo, 1, 4 and 7 a symbol, 2,
        // 5 and 8 a chick.
        const BotAppearance icon = i % 3 == 0
            ? BotAppearance(symbol, color, photo, BotIconStyle::photo, ChickAvatar::classic)
            : BotAppearance(symbol, color, std::nullopt, i % 3 == 1 ? BotIconStyle::symbol : BotIconStyle::chick,
                ChickAvatar::random(generator));
        server->appearances()->save(icon, profiles[i].id, std::nullopt);
    }

    QQmlEngine engine;
    QuickTestSupport::prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData(tabQml, QUrl(u"qrc:/BotsTabGallery.qml"_s));
    // Declared after the engine and the application fixture, so it is destroyed before them, while
    // the model it binds to still exists.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(
        component.createWithInitialProperties({{u"appModel"_s, QVariant::fromValue(app.model.get())}})));
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return;
    }
    QObject *view = QuickTestSupport::findObject(u"bots.view"_s);
    // A wait that runs out is reported under its name and does not end the run.
    const auto waitFor = [](const char *what, const auto &condition) {
        if (!spinUntil(condition))
            std::fprintf(stderr, "botscreens_gallery: %s did not come\n", what);
    };
    // Looks the stack up by name, so it may be asked only while the settings are open. The waits
    // below test isShown first, and && keeps this from running too early.
    const auto settingsAtRest
        = [] { return !QuickTestSupport::findObject(u"bot.settings.stack"_s)->property("busy").toBool(); };
    // Both sizes use the same window and server, so each round has to close its sheets and end on
    // the bare grid.
    for (const QSize size : {QSize(840, 560), QSize(1400, 900)}) {
        window->resize(size);
        // Dark at 840 × 560 gives "-dark-840x560.png", and so "grid-dark-840x560.png" for the
        // first shot.
        const QString suffix
            = u"-%1-%2x%3.png"_s.arg(dark ? u"dark"_s : u"light"_s).arg(size.width()).arg(size.height());
        waitFor("the photos", [&] { return iconsDrawn(window->contentItem()); });
        save(window.get(), folder.filePath(u"grid"_s + suffix));
        // A card's tip, placed against its card.
        if (QQuickItem *card = QuickTestSupport::findItem(u"bot."_s + bot)) {
            QTest::mouseMove(window.get(), card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint());
            // The condition never holds, so this handles events for the full 1.2 seconds, the time
            // given to the tip to appear under the resting pointer.
            spinUntil([] { return false; }, std::chrono::milliseconds(1200));
            save(window.get(), folder.filePath(u"grid-tip"_s + suffix));
            // Takes the pointer off the card, so that the tip does not stay for the following
            // shots.
            QTest::mouseMove(window.get(), QPoint(1, 1));
        }

        view->setProperty("creatingBot", true);
        waitFor("the new bot sheet", [] { return QuickTestSupport::isShown(u"bot.create.name"_s); });
        save(window.get(), folder.filePath(u"newbot"_s + suffix));
        QuickTestSupport::findItem(u"bot.create.name"_s)->setProperty("text", u"Work-Bot_2"_s);
        save(window.get(), folder.filePath(u"newbot-named"_s + suffix));
        // Made, with the links to its access lists.
        QuickTestSupport::findItem(u"bot.create.name"_s)->setProperty("text", QString());
        // The width makes the name differ between the rounds, "made-840" and "made-1400": the
        // first bot is still on the server in the second round, and a taken name is not valid for
        // a new bot.
        QuickTestSupport::typeInto(u"bot.create.name"_s, u"made-%1"_s.arg(size.width()));
        // Started fresh: the seed has no bot "default" to copy.
        QuickTestSupport::findObject(u"bot.create.form"_s)->setProperty("templateID", QString());
        // A click on a disabled button does nothing, so the form has to accept its values first.
        waitFor("Create", [] { return QuickTestSupport::findItem(u"bot.create.save"_s)->isEnabled(); });
        QuickTestSupport::click(QuickTestSupport::findItem(u"bot.create.save"_s));
        waitFor("the new bot", [] { return QuickTestSupport::isShown(u"bot.create.plugins"_s); });
        save(window.get(), folder.filePath(u"newbot-ready"_s + suffix));
        QuickTestSupport::click(QuickTestSupport::findItem(u"bot.create.done"_s));
        waitFor("the grid", [] { return !QuickTestSupport::isShown(u"bot.create.ready"_s); });

        // The ID comes from the seed and the name from the first loaded profile; they belong
        // together only while the seed's named bot is first in the list.
        view->setProperty("editingProfile",
            QVariantMap{{u"profileID"_s, bot}, {u"name"_s, profiles[0].name}, {u"model"_s, QString()}});
        waitFor(
            "the bot settings", [&] { return QuickTestSupport::isShown(u"bot.settings.mcp"_s) && settingsAtRest(); });
        save(window.get(), folder.filePath(u"botsettings"_s + suffix));
        // Emits the signal directly, without a mouse, so the row need not lie in the visible part
        // of the sheet.
        QMetaObject::invokeMethod(QuickTestSupport::findItem(u"bot.settings.mcp"_s), "clicked");
        // The row must be there, the loading sign gone and the page change finished, or the shot
        // would show a state in between.
        waitFor("the access page", [&] {
            return QuickTestSupport::isShown(u"bot.access.mcp.github"_s)
                && !QuickTestSupport::isShown(u"bot.access.loading"_s) && settingsAtRest();
        });
        save(window.get(), folder.filePath(u"access"_s + suffix));
        QuickTestSupport::click(QuickTestSupport::findItem(u"bot.settings.done"_s));
        waitFor("the grid", [] { return !QuickTestSupport::isShown(u"bot.settings.stack"_s); });
    }
}

// The icon editor (a chick, a symbol, a photo being picked) and the bot settings sheet.
void showEditorAndSettings(const QDir &folder, bool dark, ServerWorkspace &server, const QString &photoFile)
{
    QQmlEngine engine;
    // This scene has no application fixture, so the import path and the image provider are set up
    // by hand, before any QML is loaded.
    engine.addImportPath(u"qrc:/"_s);
    SymbolImageProvider::installInto(engine);
    QQmlComponent component(&engine);
    // The aliases make the two sheets readable as properties of the root, since ids cannot be
    // reached from C++.
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        import Vellastrom
        AppWindow {
            property alias editor: editor
            property alias settings: settings
            visible: true
            BotAppearanceEditor { id: editor }
            BotSettingsView { id: settings }
        })"_ba,
        QUrl(u"qrc:/BotScreensGallery.qml"_s));
    std::unique_ptr<QObject> root(component.create());
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return;
    }
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    auto *editor = root->property("editor").value<QObject *>();
    auto *settings = root->property("settings").value<QObject *>();
    editor->setProperty("store", QVariant::fromValue(server.appearances()));
    editor->setProperty("profileID", u"research"_s);
    editor->setProperty("name", botName);
    // Only a pointer is handed over; main owns the workspace, which outlives this window.
    settings->setProperty("server", QVariant::fromValue(&server));
    settings->setProperty("profile", QVariantMap{{u"profileID"_s, u"research"_s}, {u"name"_s, botName}});

    for (const QSize size : {QSize(840, 560), QSize(1400, 900)}) {
        window->resize(size);
        const QString suffix
            = u"-%1-%2x%3.png"_s.arg(dark ? u"dark"_s : u"light"_s).arg(size.width()).arg(size.height());
        QMetaObject::invokeMethod(editor, "open");
        QTest::qWait(200);
        // Looked up after the editor has opened, and anew for each size.
        auto *draft = editor->findChild<BotAppearanceDraft *>();
        draft->setStyle(u"chick"_s);
        draft->applyPreset(u"sunshine"_s);
        save(window, folder.filePath(u"editor-chick"_s + suffix));
        draft->setStyle(u"symbol"_s);
        draft->setSymbol(u"paperplane.fill"_s);
        draft->setColor(u"teal"_s);
        save(window, folder.filePath(u"editor-symbol"_s + suffix));
        draft->setStyle(u"photo"_s);
        // Taken before a picture is picked, to show the photo style while it is still empty.
        save(window, folder.filePath(u"editor-photo-empty"_s + suffix));
        draft->pickPhoto(QUrl::fromLocalFile(photoFile));
        // The condition is tested before any waiting, so this relies on isImporting being true as
        // soon as pickPhoto returns.
        if (!QTest::qWaitFor([draft] { return !draft->isImporting(); }))
            std::fprintf(stderr, "the photo is still being imported\n");
        save(window, folder.filePath(u"editor-photo"_s + suffix));
        QMetaObject::invokeMethod(editor, "close");
        QTest::qWait(200);

        QMetaObject::invokeMethod(settings, "open");
        save(window, folder.filePath(u"settings"_s + suffix));
        QMetaObject::invokeMethod(settings, "close");
        QTest::qWait(200);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    // A style counts only if it is set before the first QML that imports Qt Quick Controls is
    // loaded.
    QQuickStyle::setStyle(u"Fusion"_s);
    if (argc < 2) {
        std::fprintf(stderr, "usage: botscreens_gallery <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());

    // Declared before the workspace that talks to it, so it is destroyed after it.
    SimFixture sim;
    auto defaults = std::make_shared<MemoryUserDefaults>();
    ServerWorkspace server(
        sim.connection(), sim.server(), {AgentProfile(u"research"_s, botName, std::nullopt)}, defaults);

    const QByteArray photo = samplePhoto();
    // The folder is deleted when main returns, so the picture stays there for both passes.
    QTemporaryDir pictures;
    QFile file(pictures.filePath(u"photo.jpg"_s));
    file.open(QIODevice::WriteOnly);
    file.write(photo);
    // Closing flushes the bytes to disk before the editor reads the file by its name.
    file.close();

    // A window made after the palette is set, as the application's windows are. Controls are
    // found by name in every window: the editor's window goes before the Bots tab's shows.
    for (const bool dark : {false, true}) {
        usePalette(dark);
        showEditorAndSettings(folder, dark, server, file.fileName());
        showBotsTab(folder, dark, photo);
    }
    return 0;
}
