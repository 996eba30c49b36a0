// The icon editor and the bot settings sheet, driven by objectName: the editor reads the bot's
// icon once, offers Save once loaded (a photo icon once it has its photo), and saves a chick, a symbol and a photo
// (re-encoded small, a stale pick dropped) to the store; the chick designer's pickers, the colour
// rules and the spoken description; the bot settings show the bot, its icon, the way into the
// editor and the access pages. Bot names hold markup, shown as text. Any QML warning fails.
#include "EditableAppearanceStore.h"
#include "LoopbackListener.h"
#include "MarkupSeed.h"
#include "QuickTestSupport.h"
#include "RichTextWalk.h"
#include "RunTask.h"
#include "SimFixture.h"
#include "TestFiles.h"
#include "botscreens/BotAppearanceDraft.h"
#include "botscreens/BotIconChoices.h"
#include "botscreens/ChickColorChoice.h"
#include "companion/ChickPreset.h"
#include "defaults/MemoryUserDefaults.h"
#include "design/BotIconDescription.h"
#include "model/ServerWorkspace.h"

#include <QAccessible>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

using namespace Qt::StringLiterals;
using QuickTestSupport::findItem;
using QuickTestSupport::findObject;
using QuickTestSupport::isShown;

namespace {

const QUuid connectionID(u"{0E7B1C55-3D0A-4C8E-9F21-6A5D2B9C7E10}"_s);

BotAppearance symbolIcon(const QString &symbol, const QString &color)
{
    return BotAppearance(symbol, color, std::nullopt, BotIconStyle::symbol, ChickAvatar::classic);
}

QString pictureFile(const QTemporaryDir &folder, const QString &name, QSize size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x99, 0xCC));
    const QString path = folder.filePath(name);
    QImageWriter writer(path, format);
    if (!writer.write(image))
        return {};
    return path;
}

QSize imageSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    return reader.format() == "jpeg" ? reader.size() : QSize();
}

// Brings an item inside a scrolled form into view, so that a click at its centre reaches it.
void reveal(QQuickItem *item)
{
    QVERIFY(QQuickTest::qWaitForPolish(item->window()));
    for (QQuickItem *parent = item->parentItem(); parent; parent = parent->parentItem()) {
        if (!parent->inherits("QQuickFlickable"))
            continue;
        auto *content = parent->property("contentItem").value<QQuickItem *>();
        const qreal top = item->mapToItem(content, QPointF()).y();
        const qreal room = parent->property("contentHeight").toReal() - parent->height();
        parent->setProperty("contentY", std::clamp(top - 40.0, 0.0, std::max(room, 0.0)));
        break;
    }
    // Layouts that just changed settle before the click lands.
    QVERIFY(QQuickTest::qWaitForPolish(item->window()));
}

void press(const QString &objectName)
{
    QQuickItem *item = findItem(objectName);
    QVERIFY2(item, qPrintable(objectName));
    QVERIFY2(isShown(item), qPrintable(objectName));
    reveal(item);
    QuickTestSupport::click(item);
}

bool isEnabled(const QString &objectName)
{
    const QQuickItem *item = findItem(objectName);
    return item && item->isEnabled();
}

// Chooses an entry of a combo box as the user does.
void choose(const QString &objectName, const QString &key)
{
    QObject *box = findObject(objectName);
    QVERIFY2(box, qPrintable(objectName));
    QQmlExpression activate(
        qmlContext(box), box, u"(function(i) { currentIndex = i; activated(i) })(indexOfValue(\"%1\"))"_s.arg(key));
    activate.evaluate();
    QVERIFY(!activate.hasError());
}

QString accessibleText(const QString &objectName, QAccessible::Text kind)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(findItem(objectName));
    return accessible ? accessible->text(kind) : QString();
}

} // namespace

class BotScreensTest : public QObject
{
    Q_OBJECT

private:
    // Bot names hold markup that points here; nothing may reach it.
    LoopbackListener m_listener;
    MarkupSeed m_markup{m_listener.url()};
    QTemporaryDir m_folder;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<EditableAppearanceStore> m_store;
    std::unique_ptr<QObject> m_window;

    BotAppearanceDraft *draft() const { return findObject(u"botIcon.editor"_s)->findChild<BotAppearanceDraft *>(); }

    // A window holding one sheet (a type of the module) with the properties given, and the sheet
    // open.
    QObject *openSheet(const QString &type, const QVariantMap &properties)
    {
        QQmlComponent component(m_engine.get());
        component.setData(uR"(
            import QtQuick
            import QtQuick.Controls
            import Vellastrom
            AppWindow {
                property alias sheet: sheet
                width: 720; height: 900; visible: true
                %1 { id: sheet }
            })"_s.arg(type)
                              .toUtf8(),
            QUrl(u"qrc:/BotScreensTest.qml"_s));
        m_window.reset(component.create());
        if (!m_window) {
            QTest::qFail(qPrintable(component.errorString()), __FILE__, __LINE__);
            return nullptr;
        }
        auto *sheet = m_window->property("sheet").value<QObject *>();
        for (auto property = properties.cbegin(); property != properties.cend(); ++property)
            sheet->setProperty(property.key().toUtf8().constData(), property.value());
        if (!QTest::qWaitForWindowExposed(qobject_cast<QQuickWindow *>(m_window.get())))
            return nullptr;
        QMetaObject::invokeMethod(sheet, "open");
        if (!spinUntil([&] { return sheet->property("opened").toBool(); }))
            return nullptr;
        return sheet;
    }

    // The editor of the bot "coder" over a window, open and loaded.
    void openEditor()
    {
        QVERIFY(openSheet(u"BotAppearanceEditor"_s,
            {{u"store"_s, QVariant::fromValue<BotAppearanceStore *>(m_store.get())}, {u"profileID"_s, u"coder"_s},
                {u"name"_s, m_markup.text(u"bot name"_s)}}));
        QVERIFY(draft()->isLoaded());
    }

    // What the dialog of that objectName does when the user accepts a file in it.
    static void acceptFile(const QString &dialogName, const QString &path)
    {
        QObject *dialog = findObject(dialogName);
        QVERIFY2(dialog, qPrintable(dialogName));
        QVERIFY(dialog->setProperty("selectedFile", QUrl::fromLocalFile(path)));
        QMetaObject::invokeMethod(dialog, "accepted");
    }

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(u"Fusion"_s); }

    void init()
    {
        QuickTestSupport::takeWarnings();
        QuickTestSupport::failOnAnyWarning();
        m_engine = std::make_unique<QQmlEngine>();
        QuickTestSupport::prepareEngine(*m_engine);
        m_store = std::make_unique<EditableAppearanceStore>(
            connectionID, m_folder.path(), std::make_shared<MemoryUserDefaults>(), false);
    }

    void cleanup()
    {
        QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
        m_window.reset();
        m_engine.reset();
        m_store.reset();
        drainEvents();
        QCOMPARE(QuickTestSupport::takeWarnings(), QStringList());
        QCOMPARE(m_listener.requests(), QStringList());
    }

    // Table: a picked colour's components to what the chick stores.
    void customColours_data()
    {
        QTest::addColumn<float>("red");
        QTest::addColumn<float>("green");
        QTest::addColumn<float>("blue");
        QTest::addColumn<quint32>("rgb");
        QTest::newRow("pure red") << 1.0f << 0.0f << 0.0f << 0xFF0000u;
        QTest::newRow("a half rounds away from zero") << 0.5f << 0.5f << 0.5f << 0x808080u;
        QTest::newRow("just under a half") << 0.498f << 0.0f << 0.0f << 0x7F0000u;
        QTest::newRow("outside sRGB is clamped") << 1.2f << -0.1f << 0.5f << 0xFF0080u;
        QTest::newRow("sunshine exactly") << 248 / 255.0f << 216 / 255.0f << 120 / 255.0f << 0xF8D878u;
    }

    void customColours()
    {
        QFETCH(float, red);
        QFETCH(float, green);
        QFETCH(float, blue);
        QFETCH(quint32, rgb);
        QCOMPARE(ChickColorChoice::fromComponents(red, green, blue).rgb, rgb);
    }

    // Table: the swatches' checkmarks.
    void checkmarkContrast_data()
    {
        QTest::addColumn<quint32>("rgb");
        QTest::addColumn<bool>("white");
        QTest::newRow("ink, about 76.3") << ChickColor::ink.rgb << true;
        QTest::newRow("midnight, about 53.6") << ChickColor::midnight.rgb << true;
        QTest::newRow("blue, about 152.4") << ChickColor::blue.rgb << false;
        QTest::newRow("sky") << ChickColor::sky.rgb << false;
        QTest::newRow("ivory") << ChickColor::ivory.rgb << false;
        QTest::newRow("128 exactly is black") << 0x01BD93u << false;
        // 0.299 × 128 + 0.587 × 128 + 0.114 × 128 is a hair under 128 in double precision.
        QTest::newRow("mid grey is a hair under 128") << 0x808080u << true;
    }

    void checkmarkContrast()
    {
        QFETCH(quint32, rgb);
        QFETCH(bool, white);
        QCOMPARE(ChickColorChoice::hasWhiteCheckmark(ChickColor(rgb)), white);
        // Of the palette, only ink and midnight have a white mark.
        int whiteMarks = 0;
        for (const QVariant &swatch : BotIconChoices::palette())
            whiteMarks += swatch.toMap().value(u"whiteCheckmark"_s).toBool() ? 1 : 0;
        QCOMPARE(whiteMarks, 2);
    }

    // Table: what a screen reader says for an icon.
    void spokenDescriptions_data()
    {
        QTest::addColumn<BotAppearance>("appearance");
        QTest::addColumn<QString>("spoken");
        BotAppearance chick = BotAppearance::initial(u"default");
        QTest::newRow("the classic chick") << chick << u"Chick: Sky, Classic, None, Plain, Gradient"_s;
        chick.chick = avatar(ChickPreset::daydream);
        chick.chick.accessory = ChickAccessory::sunglasses;
        QTest::newRow("a daydream in sunglasses") << chick << u"Chick: Lilac, Sleepy, Sunglasses, Speckled, Confetti"_s;
        chick.chick.body = ChickColor(0x123456);
        chick.chick.shellStyle = ChickShell::none;
        chick.chick.backdrop = ChickBackdrop::clear;
        QTest::newRow("a custom body") << chick << u"Chick: Custom, Sleepy, Sunglasses, No eggshell, Transparent"_s;
        QTest::newRow("a symbol in words") << symbolIcon(u"paperplane.fill"_s, u"teal"_s) << u"Paper plane, teal"_s;
        QTest::newRow("names outside the tables as stored")
            << symbolIcon(u"star.fill"_s, u"mauve"_s) << u"star.fill, mauve"_s;
        QTest::newRow("a photo") << BotAppearance(u"bird.fill"_s, u"blue"_s, "x"_ba, std::nullopt, {}) << u"Photo"_s;
    }

    void spokenDescriptions()
    {
        QFETCH(BotAppearance, appearance);
        QFETCH(QString, spoken);
        QCOMPARE(BotIconDescription::of(appearance), spoken);
    }

    // The editor opens on the bot's icon as stored, its style included, with Save off until
    // something changed; it reads the store once, however often the sheet shows again.
    void theEditorLoadsOnce()
    {
        const BotAppearance stored = symbolIcon(u"leaf.fill"_s, u"green"_s);
        AvatarSyncState state;
        state.reconcile({{u"coder"_s, RemoteAvatar{6, stored}}});
        m_store->setState(state);
        openEditor();

        QCOMPARE(draft()->appearance(), stored);
        QCOMPARE(draft()->baseRevision(), 6);
        QVERIFY(isShown(u"botIcon.color.green"_s));
        QVERIFY(isShown(u"botIcon.symbol.leaf.fill"_s));
        QVERIFY(!isShown(u"chick.shuffle"_s));
        // Save is offered on the icon as it was read.
        QVERIFY(isEnabled(u"botIcon.save"_s));
        QCOMPARE(findItem(u"botIcon.name"_s)->property("plainText").toString(), m_markup.text(u"bot name"_s));
        QCOMPARE(findItem(u"botIcon.preview"_s)->property("content").toString(), u"symbol"_s);

        press(u"botIcon.color.orange"_s);
        QCOMPARE(draft()->appearance().color, u"orange"_s);
        press(u"botIcon.color.green"_s);
        press(u"botIcon.symbol.heart.fill"_s);
        QCOMPARE(draft()->appearance().symbol, u"heart.fill"_s);
        QCOMPARE(draft()->appearance().color, u"green"_s);

        // Shown again while open (and another device's icon arrived meanwhile): the edit stays.
        AvatarSyncState moved = m_store->state();
        moved.reconcile({{u"coder"_s, RemoteAvatar{7, symbolIcon(u"sparkles"_s, u"pink"_s)}}});
        m_store->setState(moved);
        auto *editor = m_window->property("sheet").value<QObject *>();
        QMetaObject::invokeMethod(editor, "close");
        QVERIFY(spinUntil([&] { return !editor->property("visible").toBool(); }));
        QMetaObject::invokeMethod(editor, "open");
        QVERIFY(spinUntil([&] { return editor->property("opened").toBool(); }));
        QCOMPARE(draft()->appearance().symbol, u"heart.fill"_s);
        QCOMPARE(draft()->baseRevision(), 6);

        // Cancel keeps the store as it was.
        press(u"botIcon.cancel"_s);
        QVERIFY(spinUntil([&] { return !editor->property("visible").toBool(); }));
        QCOMPARE(m_store->state(), moved);
    }

    // A chick made in the designer, saved on the revision read, the sheet closing.
    void savesAChick()
    {
        openEditor();
        QCOMPARE(draft()->appearance(), BotAppearance::initial(u"coder"));
        QVERIFY(isEnabled(u"botIcon.save"_s));

        press(u"chick.preset.royal"_s);
        QCOMPARE(draft()->selectedPreset(), u"royal"_s);
        QVERIFY(findItem(u"chick.preset.royal"_s)->property("selected").toBool());
        press(u"chick.color.body.15578573"_s);
        QCOMPARE(draft()->appearance().chick.body, ChickColor::rose);
        QCOMPARE(draft()->selectedPreset(), QString());
        choose(u"chick.shell"_s, u"striped"_s);
        choose(u"chick.expression"_s, u"happy"_s);
        choose(u"chick.beak"_s, u"smile"_s);
        choose(u"chick.accessory"_s, u"bow"_s);
        choose(u"chick.background"_s, u"confetti"_s);
        press(u"chick.cheeks"_s);
        press(u"chick.color.background.2635853"_s);
        QCOMPARE(findObject(u"chick.shell"_s)->property("currentText").toString(), u"Striped"_s);
        QCOMPARE(findObject(u"chick.background"_s)->property("currentText").toString(), u"Confetti"_s);
        QVERIFY(findItem(u"chick.color.background.2635853"_s)->property("selected").toBool());

        ChickAvatar expected = avatar(ChickPreset::royal);
        expected.body = ChickColor::rose;
        expected.shellStyle = ChickShell::striped;
        expected.expression = ChickExpression::happy;
        expected.beakStyle = ChickBeak::smile;
        expected.accessory = ChickAccessory::bow;
        expected.backdrop = ChickBackdrop::confetti;
        expected.cheeks = true;
        expected.background = ChickColor::midnight;
        QCOMPARE(draft()->appearance().chick, expected);
        QCOMPARE(draft()->description(), u"Chick: Rose, Happy, Bow, Striped, Confetti"_s);
        QCOMPARE(accessibleText(u"botIcon.preview"_s, QAccessible::Name), u"Avatar preview"_s);
        QCOMPARE(accessibleText(u"botIcon.preview"_s, QAccessible::Description), draft()->description());
        QCOMPARE(accessibleText(u"chick.preset.classic"_s, QAccessible::Name), u"Original"_s);
        QCOMPARE(accessibleText(u"chick.color.background.2635853"_s, QAccessible::Name), u"Midnight"_s);

        // "Surprise me" replaces the chick only.
        const BotAppearance before = draft()->appearance();
        press(u"chick.shuffle"_s);
        QCOMPARE(draft()->appearance().style, BotIconStyle::chick);
        QCOMPARE(draft()->appearance().symbol, before.symbol);
        QVERIFY(draft()->appearance().chick != before.chick);
        QMetaObject::invokeMethod(draft(), "applyPreset", Q_ARG(QString, u"blossom"_s));

        press(u"botIcon.save"_s);
        QVERIFY(spinUntil([] { return !isShown(u"botIcon.save"_s); }));
        QCOMPARE(m_store->appearance(u"coder"_s).chick, avatar(ChickPreset::blossom));
        QCOMPARE(m_store->state().pending().value(u"coder"_s).expectedRevision(), 0);
    }

    // A symbol on a colour; "Reset icon" returns to the bot's initial icon.
    void savesASymbol()
    {
        openEditor();
        press(u"botIcon.style.symbol"_s);
        QVERIFY(isShown(u"botIcon.symbol.paperplane.fill"_s));
        QVERIFY(!isShown(u"chick.preset.classic"_s));
        QVERIFY(!isShown(u"chick.shuffle"_s));
        QCOMPARE(accessibleText(u"botIcon.symbol.paperplane.fill"_s, QAccessible::Name), u"Paper plane"_s);
        press(u"botIcon.symbol.paperplane.fill"_s);
        press(u"botIcon.color.purple"_s);
        QVERIFY(findItem(u"botIcon.symbol.paperplane.fill"_s)->property("selected").toBool());
        QCOMPARE(draft()->description(), u"Paper plane, purple"_s);

        // Reset on the initial icon: Save stays offered.
        press(u"botIcon.reset"_s);
        QCOMPARE(draft()->appearance(), BotAppearance::initial(u"coder"));
        QVERIFY(isEnabled(u"botIcon.save"_s));
        press(u"botIcon.style.symbol"_s);
        press(u"botIcon.symbol.paperplane.fill"_s);
        press(u"botIcon.color.purple"_s);
        press(u"botIcon.save"_s);
        QVERIFY(spinUntil([] { return !isShown(u"botIcon.save"_s); }));
        const BotAppearance saved = m_store->appearance(u"coder"_s);
        QCOMPARE(saved.style, BotIconStyle::symbol);
        QCOMPARE(saved.symbol, u"paperplane.fill"_s);
        QCOMPARE(saved.color, u"purple"_s);
        QCOMPARE(saved.chick, BotAppearance::initial(u"coder").chick);
    }

    // A photo: Save waits for a picture; a big one is stored at 512 × 384 as JPEG, a phone's
    // 48-megapixel photo too; a pick overtaken by another while it decodes is dropped; an
    // unreadable one is told and changes nothing; a photo or an image file over 10 MiB is refused.
    void savesAPhoto()
    {
        QTemporaryDir pictures;
        const QString big = pictureFile(pictures, u"big.png"_s, QSize(4000, 3000), "png");
        const QString small = pictureFile(pictures, u"small.jpg"_s, QSize(300, 200), "jpeg");
        const QString other = pictureFile(pictures, u"other.png"_s, QSize(1024, 1024), "png");
        QFile notAPicture(pictures.filePath(u"notes.png"_s));
        QVERIFY(notAPicture.open(QIODevice::WriteOnly));
        notAPicture.write("not a picture");
        notAPicture.close();
        QFile huge(pictures.filePath(u"huge.png"_s));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        huge.write(QByteArray(10'485'761, 'x'));
        huge.close();
        QFile phone(pictures.filePath(u"IMG_0001.JPG"_s));
        QVERIFY(phone.open(QIODevice::WriteOnly));
        phone.write(TestFiles::flatJpeg({8000, 6000}, false));
        phone.close();

        openEditor();
        press(u"botIcon.style.photo"_s);
        QVERIFY(isShown(u"botIcon.photo"_s));
        QVERIFY(!isEnabled(u"botIcon.save"_s));
        QCOMPARE(findItem(u"botIcon.preview"_s)->property("content").toString(), u"photoSymbol"_s);
        const QStringList filters = findObject(u"botIcon.photoDialog"_s)->property("nameFilters").toStringList();
        QVERIFY(filters.value(0).contains(u"*.png"_s));
        QVERIFY(filters.value(0).contains(u"*.jpg"_s));

        // The big photo is overtaken by the small one before it is decoded.
        acceptFile(u"botIcon.photoDialog"_s, big);
        acceptFile(u"botIcon.photoDialog"_s, small);
        QVERIFY(draft()->isImporting());
        QVERIFY(spinUntil([&] { return !draft()->isImporting(); }));
        QCOMPARE(imageSize(draft()->appearance().image.value_or(QByteArray())), QSize(300, 200));
        QVERIFY(isEnabled(u"botIcon.save"_s));

        // Unreadable: told, the picture stays.
        acceptFile(u"botIcon.photoDialog"_s, notAPicture.fileName());
        QVERIFY(spinUntil([] { return isShown(u"botIcon.error"_s); }));
        QCOMPARE(findItem(u"botIcon.error"_s)->property("text").toString(),
            u"This photo could not be read. Try choosing it again or exporting it as JPEG or PNG."_s);
        QCOMPARE(imageSize(*draft()->appearance().image), QSize(300, 200));
        const auto refusedAsTooLarge = [] {
            return findItem(u"botIcon.error"_s)->property("text").toString()
                == u"Choose a nonempty file up to 10 MB."_s;
        };
        acceptFile(u"botIcon.imageFileDialog"_s, huge.fileName());
        QVERIFY(spinUntil(refusedAsTooLarge));
        acceptFile(u"botIcon.photoDialog"_s, small);
        QVERIFY(spinUntil([] { return !isShown(u"botIcon.error"_s); }));
        acceptFile(u"botIcon.photoDialog"_s, huge.fileName());
        QVERIFY(spinUntil(refusedAsTooLarge));
        QCOMPARE(imageSize(*draft()->appearance().image), QSize(300, 200));

        // An image file replaces it and clears the failure.
        acceptFile(u"botIcon.imageFileDialog"_s, other);
        QVERIFY(spinUntil([&] { return imageSize(*draft()->appearance().image) == QSize(512, 512); }));
        QVERIFY(!isShown(u"botIcon.error"_s));

        acceptFile(u"botIcon.photoDialog"_s, phone.fileName());
        QVERIFY(spinUntil([&] { return imageSize(*draft()->appearance().image) == QSize(512, 384); }));
        QVERIFY(!isShown(u"botIcon.error"_s));
        acceptFile(u"botIcon.photoDialog"_s, big);
        QVERIFY(spinUntil([&] { return imageSize(*draft()->appearance().image) == QSize(512, 384); }));
        QVERIFY(spinUntil([] { return findItem(u"botIcon.preview"_s)->property("content").toString() == u"photo"_s; }));
        // Switching styles keeps the picture; Save stores the photo style.
        press(u"botIcon.style.chick"_s);
        press(u"botIcon.style.photo"_s);
        press(u"botIcon.save"_s);
        QVERIFY(spinUntil([] { return !isShown(u"botIcon.save"_s); }));
        const BotAppearance saved = m_store->appearance(u"coder"_s);
        QCOMPARE(saved.style, BotIconStyle::photo);
        QCOMPARE(imageSize(saved.image.value_or(QByteArray())), QSize(512, 384));
    }

    // The bot settings of a server's bot: its name, id and icon, the icon editor over the sheet,
    // and the access pages, plugins first.
    void botSettingsShowTheBot()
    {
        SimFixture sim;
        sim.sim->data() = SimData::fromSeed(m_markup.seed());
        // A bot whose display name (with markup) differs from its id.
        const QString profileID = QString::fromUtf8(MarkupSeed::namedBot);
        auto defaults = std::make_shared<MemoryUserDefaults>();
        const auto client = sim.server();
        ServerWorkspace server(sim.connection(), client, runTask(client->profiles()), defaults);
        server.appearances()->save(symbolIcon(u"leaf.fill"_s, u"green"_s), profileID, std::nullopt);
        QCOMPARE(server.profiles().at(0).id, profileID);
        const QString name = server.profiles().at(0).name;
        QCOMPARE(name, m_markup.text(u"bot name"_s));

        QObject *sheet = openSheet(u"BotSettingsView"_s,
            {{u"server"_s, QVariant::fromValue(&server)},
                {u"profile"_s, QVariantMap{{u"profileID"_s, profileID}, {u"name"_s, name}, {u"model"_s, QString()}}}});
        QVERIFY(sheet);
        QVERIFY(spinUntil([] { return isShown(u"bot.settings.name"_s); }));

        QCOMPARE(findItem(u"bot.settings.header.title"_s)->property("plainText").toString(), name);
        QCOMPARE(findObject(u"bot.settings.name.value"_s)->property("text").toString(), name);
        QCOMPARE(findObject(u"bot.settings.profile.value"_s)->property("text").toString(), profileID);
        QVERIFY(isShown(u"bot.settings.icon"_s));
        QCOMPARE(findItem(u"bot.settings.icon"_s)->property("profileID").toString(), profileID);
        const QStringList links{u"bot.settings.plugins"_s, u"bot.settings.mcp"_s, u"bot.settings.skills"_s};
        qreal above = -1;
        for (const QString &link : links) {
            QVERIFY2(isShown(link), qPrintable(link));
            const qreal y = findItem(link)->mapToScene(QPointF()).y();
            QVERIFY(y > above);
            above = y;
        }
        QCOMPARE(findItem(u"bot.settings.mcp"_s)->property("text").toString(), u"MCP servers"_s);
        QCOMPARE(QuickTestSupport::richTextItems(), QStringList());

        // The icon editor over the sheet, for this bot; the sheet stays as it was.
        press(u"bot.settings.customizeIcon"_s);
        QVERIFY(spinUntil([] { return isShown(u"botIcon.save"_s); }));
        QCOMPARE(draft()->profileID(), profileID);
        QCOMPARE(findItem(u"botIcon.name"_s)->property("plainText").toString(), name);
        QCOMPARE(draft()->appearance(), symbolIcon(u"leaf.fill"_s, u"green"_s));
        QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
        press(u"botIcon.cancel"_s);
        QVERIFY(spinUntil([] { return !findObject(u"botIcon.editor"_s); }));
        QVERIFY(isShown(u"bot.settings.name"_s));

        // An access page, pushed and left.
        press(u"bot.settings.skills"_s);
        QVERIFY(spinUntil([] { return isShown(u"bot.access.skills"_s); }));
        QCOMPARE(findItem(u"bot.settings.header.title"_s)->property("plainText").toString(), u"Skills"_s);
        press(u"bot.settings.back"_s);
        QVERIFY(spinUntil([] { return isShown(u"bot.settings.name"_s); }));
        QVERIFY(!isShown(u"bot.settings.back"_s));

        press(u"bot.settings.done"_s);
        QVERIFY(spinUntil([&] { return !sheet->property("visible").toBool(); }));
        QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
        m_window.reset();
    }
};

QTEST_MAIN(BotScreensTest)
#include "tst_botscreens.moc"
