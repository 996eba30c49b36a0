// Screenshots of the archived reader and the attachment previews for a person to look at: the
// demo server's archived chat in the reader (rows, tiles, reasoning opened), and the preview sheet
// with its picture, its PDF and its text, in a light and a dark palette, at the smallest window
// size. Not a test. Under scripts/test-env:
//   build/test/tests/app/shell/archive_gallery <folder>
#include "AppFixture.h"
#include "QuickTestSupport.h"
#include "ReaderRows.h"
#include "chat/ArchivedConversationReader.h"
#include "conversation/Conversation.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

using namespace Qt::StringLiterals;
using QuickTestSupport::click;
using QuickTestSupport::findItem;
using QuickTestSupport::findObject;
using QuickTestSupport::isShown;

namespace {

// Walks one scripted path through the archived chats, once per palette, and writes a PNG at each
// stop. The main function prepares the application and the folder, then calls shoot for each
// palette; shoot builds its own simulator, model, engine and window, so no chat state carries over
// between passes. It steers the interface by objectName: click an item, spin until the next one is
// shown, then save. A wait that runs out is not checked where it happens; save ends the program if
// the item it needs cannot be found.
const char *const hostQml = R"(
import QtQuick
import QtQuick.Controls
import Vellastrom

AppWindow {
    id: window
    required property AppModel appModel
    width: 840
    height: 560
    visible: true

    ConversationListPane {
        anchors.fill: parent
        model: window.appModel
        server: window.appModel.currentServer
    }
}
)";

void setPalette(bool dark)
{
    const QColor text = dark ? QColor(239, 240, 241) : QColor(35, 38, 41);
    const QColor window = dark ? QColor(49, 54, 59) : QColor(239, 240, 241);
    // The arguments are, in order, window text, button, light, dark, mid, text, bright text, base
    // and window. Button and window share one colour, and the three bevel shades are derived from
    // it, so a new theme needs only text, window and base.
    QPalette palette(text, window, window.lighter(130), window.darker(130), window.darker(115), text, Qt::white,
        dark ? QColor(35, 38, 41) : QColor(252, 252, 252), window);
    QGuiApplication::setPalette(palette);
}

void settle()
{
    // The condition never holds, so this spins for the full 700 ms instead of returning early.
    spinUntil([] { return false; }, std::chrono::milliseconds(700));
}

// The top-level window the item is in, grabbed.
void save(const QString &objectName, const QString &path)
{
    settle();
    QQuickItem *item = findItem(objectName);
    if (!item || !item->window())
        qFatal("archive_gallery: %s is not shown", qPrintable(objectName));
    // The grab covers the whole window, so the objectName only chooses which window is taken and
    // proves that the expected view is up.
    item->window()->grabWindow().save(path);
    qInfo("saved %s", qPrintable(path));
}

void shoot(const QDir &folder, bool dark)
{
    // Set before the engine and the window exist, so that the controls are created with these
    // colours.
    setPalette(dark);
    const QString theme = dark ? u"dark"_s : u"light"_s;
    AppFixture fixture;
    QFile seedFile(QStringLiteral(DEMO_SEED));
    if (!seedFile.open(QIODevice::ReadOnly))
        qFatal("archive_gallery: no demo seed");
    // The seed replaces the simulator's whole data, so the token has to be inserted after it;
    // inserted earlier, it would be lost. Both come before start, which is when the fixture begins
    // to connect.
    fixture.sim.sim->data() = SimData::fromSeed(JSONValue::parse(seedFile.readAll()));
    fixture.sim.sim->data().tokens.insert(QString::fromLatin1(SimFixture::token));
    fixture.addSavedConnection(u"Demo"_s, SimFixture::tokenCredentials());
    fixture.start();
    ServerWorkspace *server = fixture.loadedServer();
    QQmlEngine engine;
    QuickTestSupport::prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData(hostQml, QUrl(u"qrc:/gallery/archive.qml"_s));
    // The model is a required property of the root, so it must be given at creation and cannot be
    // set afterwards. The cast yields null if creation failed, and the check below then prints the
    // component's errors.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(
        component.createWithInitialProperties({{u"appModel"_s, QVariant::fromValue(fixture.model.get())}})));
    if (!window)
        qFatal("archive_gallery: %s", qPrintable(component.errorString()));
    spinUntil([&] { return window->isExposed(); });

    click(findItem(u"chats.archived"_s));
    spinUntil([] { return isShown(u"archive.row.default.last-quarter"_s); });
    save(u"archive.row.default.last-quarter"_s, folder.filePath(u"archived-list-%1.png"_s.arg(theme)));
    click(findItem(u"archive.row.default.last-quarter"_s));
    spinUntil([] { return isShown(u"chat.reply.a5"_s); });
    save(u"archive.reader"_s, folder.filePath(u"reader-%1.png"_s.arg(theme)));

    auto *reader = findObject(u"archive.reader"_s)->property("reader").value<ArchivedConversationReader *>();
    // Keeps the toggle of the last row opened. Opening rows moves the ones below them, so that row
    // is brought back into sight before the picture is taken.
    QString expanded;
    for (const ChatRow &row : reader->conversation()->rows()) {
        const QString toggle = u"chat.reasoning.toggle."_s + row.turnID;
        // Rows without reasoning or tools have no activity and are passed over, as are rows whose
        // toggle cannot be brought into sight.
        if (row.content.activity() && revealReaderRow(toggle)) {
            click(findItem(toggle));
            expanded = toggle;
        }
    }
    revealReaderRow(expanded);
    save(u"archive.reader"_s, folder.filePath(u"reader-expanded-%1.png"_s.arg(theme)));

    // The first of each pair names the tile to click, the second the view expected in the sheet.
    // The second also goes into the file name: dashboard.png in the light pass becomes
    // preview-picture-light.png.
    const QList<std::pair<QString, QString>> previews{{u"dashboard.png"_s, u"picture"_s},
        {u"release-plan.pdf"_s, u"pdf"_s}, {u"settings.json"_s, u"text"_s}, {u"build.tar.gz"_s, u"unavailable"_s}};
    for (const auto &[name, content] : previews) {
        revealReaderRow(u"chat.attachment.preview."_s + name);
        click(findItem(u"chat.attachment.preview."_s + name));
        spinUntil([&] { return isShown(u"attachment.preview.content."_s + content); });
        // The sheet is a popup: its content is the item in its window.
        save(u"attachment.preview.content."_s + content, folder.filePath(u"preview-%1-%2.png"_s.arg(content, theme)));
        click(findItem(u"attachment.preview.done"_s));
        // The sheet must be gone before the next round, which clicks a tile in the reader beneath
        // it.
        spinUntil([] { return !findObject(u"attachment.preview.sheet"_s); });
    }
    // The window goes first because its bindings use the model and the server. The server is
    // closed while the model still exists, and events are drained after each step so that deferred
    // work runs before the next object goes.
    window.reset();
    server->close();
    drainEvents();
    fixture.model.reset();
    drainEvents();
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded.
    QQuickStyle::setStyle(u"Fusion"_s);
    // Checked after the application is constructed, because Qt removes the options it recognises
    // from argc and argv. With "-platform offscreen out", only the folder is left to count.
    if (argc < 2)
        qFatal("usage: archive_gallery <folder>");
    QDir folder(QString::fromLocal8Bit(argv[1]));
    folder.mkpath(u"."_s);
    // The theme is part of each file name, so the dark pass does not overwrite the seven pictures
    // of the light one.
    for (const bool dark : {false, true})
        shoot(folder, dark);
    return 0;
}
