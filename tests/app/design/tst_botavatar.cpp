// Bot icons: their proportions and tint, which content an appearance shows, photos decoded off
// the GUI thread (unreadable and oversized ones included), and the avatar on screen following its
// bot's entry in the appearance store; and the list style of the same design system.
#include "EditableAppearanceStore.h"
#include "QuickTestSupport.h"
#include "RunTask.h"
#include "defaults/MemoryUserDefaults.h"
#include "design/BotAppearanceValue.h"
#include "design/BotIconGeometry.h"
#include "design/BotIconPainter.h"
#include "design/BotIconView.h"
#include "design/BotPhotoDecoder.h"
#include "design/NamedColors.h"

#include <QBuffer>
#include <QImageWriter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace {

// Writes the image to memory in the named format, so that tests can hand over picture bytes
// without a file on disk.
QByteArray encoded(const QImage &image, const QByteArray &format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named here: a buffer has no file name whose suffix could tell the
    // writer which one to use.
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return data;
}

// Left half red, right half green: which part of it a cover crop keeps shows in its corners.
QByteArray halvesPicture(QSize size, const QByteArray &format = "png"_ba)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::green);
    // The split is at width / 2 in whole pixels: a 60 pixel wide picture is red in columns 0 to 29
    // and green from 30 on. An odd width would give green the extra column.
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width() / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    }
    return encoded(image, format);
}

// A portable bitmap that claims to be huge; its pixels never follow.
QByteArray hugePictureHeader()
{
    // The header alone is 15 bytes, yet it announces 60000 × 60000, or 3.6 billion, pixels.
    return "P4\n60000 60000\n"_ba;
}

// Carries no photo data, so whatever such an icon shows comes from its symbol and colour.
BotAppearance symbolIcon(const QString &color)
{
    return BotAppearance(u"leaf.fill"_s, color, std::nullopt, BotIconStyle::symbol, ChickAvatar::classic);
}

// No data and empty data are different inputs here, and the tests use both. The bird symbol and
// the pink tint are what is left to show when the photo cannot be.
BotAppearance photoIcon(std::optional<QByteArray> data)
{
    return BotAppearance(u"bird.fill"_s, u"pink"_s, std::move(data), BotIconStyle::photo, ChickAvatar::classic);
}

// A chick on a clear backdrop: what lies beside it shows what is behind the chick.
BotAppearance chickIcon()
{
    ChickAvatar chick;
    chick.backdrop = ChickBackdrop::clear;
    return BotAppearance(u"bird.fill"_s, u"green"_s, std::nullopt, BotIconStyle::chick, chick);
}

// Compares channel by channel and ignores alpha. The tolerance absorbs rounding, smoothing and
// JPEG loss, so callers raise it where a picture was scaled or compressed.
bool near(QColor actual, QColor expected, int tolerance = 6)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// The colour seen when top is painted at the given opacity on an opaque bottom; top's own alpha is
// not used. For example, a channel of 0 at 0.15 over 255 gives 0.85 × 255, about 217.
QColor over(QColor top, qreal opacity, QColor bottom)
{
    return QColor::fromRgbF(float(top.redF() * opacity + bottom.redF() * (1 - opacity)),
        float(top.greenF() * opacity + bottom.greenF() * (1 - opacity)),
        float(top.blueF() * opacity + bottom.blueF() * (1 - opacity)));
}

// The pixel under a point of the scene.
QColor pixelOf(const QImage &shot, QPointF point)
{
    // A grabbed window is measured in device pixels, the scene in points: at a ratio of 2, point
    // (39, 39) is pixel (78, 78). The result is cut to whole pixels, so (0.5, 0.5) at a ratio of 1
    // reads the very first pixel.
    const QPointF pixels = point * shot.devicePixelRatio();
    return shot.pixelColor(int(pixels.x()), int(pixels.y()));
}

const QUuid connectionID(u"{0E3C1A8B-54F0-4C2B-9D51-3B7A0D6E2F11}"_s);

} // namespace

// Each test function, and each of its data rows, runs between init() and cleanup() with an engine
// of its own. The window and the store exist only in tests that call showAvatars(); the geometry,
// painter and decoder tests work without them.
class BotAvatarTest : public QObject
{
    Q_OBJECT

private:
    // These three are released by hand in cleanup(), because the window's items depend on both the
    // engine and the store.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<EditableAppearanceStore> m_store;

    // The avatars' window: one avatar per profile id (working where asked), 40 points, on a
    // window-coloured background.
    QQuickWindow *showAvatars(const QString &items)
    {
        // Made before the window, which receives it as an initial property. The defaults behind it
        // are new and in memory, so no appearance carries over from one test to the next.
        m_store
            = std::make_unique<EditableAppearanceStore>(connectionID, std::make_shared<MemoryUserDefaults>(), false);
        QQmlComponent component(m_engine.get());
        // The items take the place of %1 inside the Row, where they can refer to the window's
        // property simply as "store". The Row starts at (20, 20) with a spacing of 20, so a second
        // avatar after one of 40 points begins at x = 80.
        component.setData((uR"(
            import QtQuick
            import QtQuick.Controls
            import Vellastrom
            ApplicationWindow {
                property BotAppearanceStore store
                width: 400; height: 120; visible: true
                Row {
                    x: 20; y: 20; spacing: 20
                    %1
                }
            }
        )"_s.arg(items))
                              .toUtf8(),
            QUrl(u"qrc:/tst_botavatar.qml"_s));
        // As an initial property the store is set before the bindings are first evaluated, so no
        // avatar starts out without it. The cast to the base class gives the variant the type that
        // the QML property declares.
        m_window.reset(qobject_cast<QQuickWindow *>(component.createWithInitialProperties(
            {{u"store"_s, QVariant::fromValue(static_cast<BotAppearanceStore *>(m_store.get()))}})));
        // Null when the QML does not load or its root is no window. The message gives the reason,
        // and the caller's QVERIFY on the returned pointer then ends the test.
        if (!m_window)
            qWarning("%s", qPrintable(component.errorString()));
        return m_window.get();
    }

    // Looks for the icon view among the named avatar's descendants. The result is null if either
    // is absent, so tests that dereference it directly rely on the name being in their QML.
    BotIconView *iconOf(const QString &objectName)
    {
        QQuickItem *avatar = QuickTestSupport::findItem(objectName);
        return avatar ? avatar->findChild<BotIconView *>() : nullptr;
    }

    // Returns a null image if the window is not exposed in time, since there is then no dependable
    // drawing to sample.
    QImage screen()
    {
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return {};
        return m_window->grabWindow();
    }

private Q_SLOTS:
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded, hence
    // once, ahead of all tests.
    void initTestCase() { QQuickStyle::setStyle(u"Fusion"_s); }

    void init()
    {
        QuickTestSupport::failOnAnyWarning();
        m_engine = std::make_unique<QQmlEngine>();
        QuickTestSupport::prepareEngine(*m_engine);
    }

    // The window goes first, as its items still use the engine and the store. Warnings are
    // collected last, so that those raised while tearing down fail the test too.
    void cleanup()
    {
        m_window.reset();
        m_engine.reset();
        m_store.reset();
        QCOMPARE(QuickTestSupport::takeWarnings(), QStringList());
    }

    // The expected values are fixed shares of the side: 0.32 for the corner radius, 0.22 for the
    // dot, 0.48 for the symbol and 0.40 for the symbol in place of a photo. At 40 that is 12.8,
    // 8.8, 19.2 and 16.
    void proportions_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("dot");
        QTest::addColumn<qreal>("symbol");
        QTest::addColumn<qreal>("photoSymbol");
        QTest::newRow("40") << 40.0 << 12.8 << 8.8 << 19.2 << 16.0;
        QTest::newRow("22") << 22.0 << 7.04 << 4.84 << 10.56 << 8.8;
        QTest::newRow("76") << 76.0 << 24.32 << 16.72 << 36.48 << 30.4;
    }

    void proportions()
    {
        QFETCH(qreal, size);
        QFETCH(qreal, radius);
        QFETCH(qreal, dot);
        QFETCH(qreal, symbol);
        QFETCH(qreal, photoSymbol);
        QCOMPARE(BotIconGeometry::cornerRadius(size), radius);
        QCOMPARE(BotIconGeometry::workingDotDiameter(size), dot);
        QCOMPARE(BotIconGeometry::symbolSide(size), symbol);
        QCOMPARE(BotIconGeometry::photoSymbolSide(size), photoSymbol);
    }

    void theWorkingDotSitsAtTheBottomTrailingCorner()
    {
        const QRectF square(10, 20, 40, 40);
        // The dot lies inside the square and touches its edges: 10 + 40 − 8.8 = 41.2 across and 20
        // + 40 − 8.8 = 51.2 down. Right to left, only x changes, to the square's left edge.
        QCOMPARE(BotIconGeometry::workingDot(square, Qt::LeftToRight), QRectF(41.2, 51.2, 8.8, 8.8));
        QCOMPARE(BotIconGeometry::workingDot(square, Qt::RightToLeft), QRectF(10, 51.2, 8.8, 8.8));
    }

    // The source is the largest centred part of the picture that has the frame's shape, in the
    // picture's own coordinates. For 400 × 200 in a square frame it is 200 wide and starts at (400
    // − 200) / 2 = 100.
    void coverCrops_data()
    {
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<QSizeF>("frame");
        QTest::addColumn<QRectF>("source");
        QTest::newRow("same shape") << QSizeF(200, 200) << QSizeF(40, 40) << QRectF(0, 0, 200, 200);
        QTest::newRow("wide picture keeps its middle")
            << QSizeF(400, 200) << QSizeF(40, 40) << QRectF(100, 0, 200, 200);
        QTest::newRow("tall picture keeps its middle")
            << QSizeF(100, 300) << QSizeF(40, 40) << QRectF(0, 100, 100, 100);
        // The source never reaches beyond the picture: 10 × 20 yields a 10 × 10 part, and the
        // enlarging is left to the drawing.
        QTest::newRow("small picture is enlarged") << QSizeF(10, 20) << QSizeF(40, 40) << QRectF(0, 5, 10, 10);
        QTest::newRow("wide frame") << QSizeF(100, 100) << QSizeF(80, 40) << QRectF(0, 25, 100, 50);
        // A picture without area must give an empty source, although it has no aspect ratio to
        // calculate with.
        QTest::newRow("empty picture") << QSizeF(0, 0) << QSizeF(40, 40) << QRectF(0, 0, 0, 0);
    }

    void coverCrops()
    {
        QFETCH(QSizeF, picture);
        QFETCH(QSizeF, frame);
        QFETCH(QRectF, source);
        QCOMPARE(BotIconGeometry::coverSource(picture, frame), source);
    }

    void tintBehindTheIcon_data()
    {
        QTest::addColumn<BotAppearance>("appearance");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("tint");
        // The expected tint is the named colour at 15 % opacity, in its light or dark variant as
        // the row's flag says.
        QColor teal = NamedColors::named(u"teal"_s, false);
        teal.setAlphaF(0.15f);
        QColor darkBlue = NamedColors::named(u"blue"_s, true);
        darkBlue.setAlphaF(0.15f);
        QColor pink = NamedColors::named(u"pink"_s, false);
        pink.setAlphaF(0.15f);
        QTest::newRow("symbol") << symbolIcon(u"teal"_s) << false << teal;
        // Colour names are case-sensitive: "Teal" is not "teal", so it counts as unknown and falls
        // back to blue.
        QTest::newRow("unknown colour is blue, dark") << symbolIcon(u"Teal"_s) << true << darkBlue;
        QTest::newRow("photo") << photoIcon(std::nullopt) << false << pink;
        // The chick's appearance names green, but its style alone rules out a tint.
        QTest::newRow("chick has none") << chickIcon() << false << QColor(Qt::transparent);
    }

    void tintBehindTheIcon()
    {
        QFETCH(BotAppearance, appearance);
        QFETCH(bool, dark);
        QFETCH(QColor, tint);
        QCOMPARE(BotIconPainter::backgroundTint(appearance, dark), tint);
    }

    void contentOfAnAppearance_data()
    {
        QTest::addColumn<BotAppearance>("appearance");
        QTest::addColumn<BotIconPhoto::State>("photo");
        QTest::addColumn<BotIconPainter::Content>("content");
        using Content = BotIconPainter::Content;
        using Photo = BotIconPhoto::State;
        // The decoding state is passed in by hand and no decoder runs, so a row can pair any state
        // with any data.
        const QByteArray picture = halvesPicture(QSize(8, 8));
        QTest::newRow("chick") << chickIcon() << Photo::unreadable << Content::chick;
        QTest::newRow("symbol") << symbolIcon(u"green"_s) << Photo::unreadable << Content::symbol;
        QTest::newRow("photo decoded") << photoIcon(picture) << Photo::decoded << Content::photo;
        // While the photo is on its way the icon stays empty; the fallback symbol is kept for
        // photos that turn out not to be showable.
        QTest::newRow("photo being decoded") << photoIcon(picture) << Photo::decoding << Content::nothing;
        QTest::newRow("photo unreadable") << photoIcon("not a picture"_ba) << Photo::unreadable << Content::photoSymbol;
        QTest::newRow("photo without data") << photoIcon(std::nullopt) << Photo::unreadable << Content::photoSymbol;
        // Missing bytes outweigh the state: even with "decoded", empty data leads to the fallback
        // symbol.
        QTest::newRow("photo with empty data") << photoIcon(QByteArray()) << Photo::decoded << Content::photoSymbol;
        // The style decides, not the data: a picture stored alongside a symbol style is not shown.
        QTest::newRow("symbol with a picture kept")
            << BotAppearance(u"bolt.fill"_s, u"orange"_s, picture, BotIconStyle::symbol, ChickAvatar::classic)
            << Photo::decoded << Content::symbol;
    }

    void contentOfAnAppearance()
    {
        QFETCH(BotAppearance, appearance);
        QFETCH(BotIconPhoto::State, photo);
        QFETCH(BotIconPainter::Content, content);
        QCOMPARE(BotIconPainter::content(appearance, photo), content);
    }

    void decodesToCoverThePixels_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<bool>("readable");
        // Covering 40 × 40 keeps columns 15 to 45 of the 60, so the seam at column 30 lands in the
        // middle of the result.
        QTest::newRow("png") << halvesPicture(QSize(60, 30)) << QSize(40, 40) << true;
        // Covering 80 × 80 takes no more than a 160 × 80 version of this picture, a twenty-fifth
        // of each side.
        QTest::newRow("large jpeg, read scaled") << halvesPicture(QSize(4000, 2000), "jpg"_ba) << QSize(80, 80) << true;
        QTest::newRow("not a picture") << "definitely not a picture"_ba << QSize(40, 40) << false;
        QTest::newRow("empty") << QByteArray() << QSize(40, 40) << false;
        QTest::newRow("too many pixels to read") << hugePictureHeader() << QSize(40, 40) << false;
    }

    void decodesToCoverThePixels()
    {
        QFETCH(QByteArray, data);
        QFETCH(QSize, pixels);
        QFETCH(bool, readable);
        // Called directly, so the result is there at once; a null image stands for any data that
        // could not be read.
        const QImage image = BotPhotoDecoder::decodeCovering(data, pixels);
        QCOMPARE(!image.isNull(), readable);
        // A null image has no pixels to sample, so the unreadable rows end here.
        if (!readable)
            return;
        QCOMPARE(image.size(), pixels);
        // The middle of a picture twice as wide as high: red on the left, green on the right.
        QVERIFY(near(image.pixelColor(1, pixels.height() / 2), Qt::red, 40));
        // Both samples lie next to the outer edges, well away from the seam where scaling blends
        // red and green.
        QVERIFY(near(image.pixelColor(pixels.width() - 2, pixels.height() / 2), Qt::green, 40));
    }

    void decodesOffTheGuiThread_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<BotIconPhoto::State>("state");
        QTest::newRow("picture") << halvesPicture(QSize(30, 30)) << BotIconPhoto::State::decoded;
        // Begins like a PNG signature and then breaks off, so recognising the format by its first
        // bytes is not enough to decode it.
        QTest::newRow("unreadable") << "\x89PNG but no more"_ba << BotIconPhoto::State::unreadable;
        QTest::newRow("oversized") << hugePictureHeader() << BotIconPhoto::State::unreadable;
    }

    void decodesOffTheGuiThread()
    {
        QFETCH(QByteArray, data);
        QFETCH(BotIconPhoto::State, state);
        BotPhotoDecoder decoder;
        QSignalSpy changed(&decoder, &BotPhotoDecoder::photoChanged);
        decoder.decode(data, QSize(20, 20));
        // Nothing is read on the calling thread: the photo is still being decoded.
        QCOMPARE(decoder.photo().state, BotIconPhoto::State::decoding);
        // decode() returns before there is a result, so the test has to wait until the state has
        // left "decoding", whichever way it ends.
        QVERIFY(spinUntil([&] { return decoder.photo().state != BotIconPhoto::State::decoding; }));
        QCOMPARE(decoder.photo().state, state);
        if (state == BotIconPhoto::State::decoded)
            QCOMPARE(decoder.photo().image.size(), QSize(20, 20));
        else
            QVERIFY(decoder.photo().image.isNull());
        // The same request again decodes nothing.
        const qsizetype changes = changed.size();
        // This holds for the unreadable rows too. The count is compared straight after the call,
        // so a change signalled by the call itself would show.
        decoder.decode(data, QSize(20, 20));
        QCOMPARE(changed.size(), changes);
    }

    void aLaterPictureWinsOverAnEarlierOne()
    {
        BotPhotoDecoder decoder;
        // Nine million pixels take far longer than the 13 bytes that follow, so the outdated
        // result is likely to be the last to finish.
        decoder.decode(halvesPicture(QSize(3000, 3000)), QSize(20, 20));
        decoder.decode("not a picture"_ba, QSize(20, 20));
        QVERIFY(spinUntil([&] { return decoder.photo().state != BotIconPhoto::State::decoding; }));
        QCOMPARE(decoder.photo().state, BotIconPhoto::State::unreadable);
        // The first decode ends too, and changes nothing.
        QThreadPool::globalInstance()->waitForDone();
        // A result handed over from a worker thread waits in the event queue. Without delivering
        // it here, the check below could pass before the outdated result had a chance to do harm.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(decoder.photo().state, BotIconPhoto::State::unreadable);
    }

    void avatarShowsWhatItsAppearanceSays_data()
    {
        QTest::addColumn<BotAppearance>("appearance");
        QTest::addColumn<QString>("content");
        QTest::newRow("chick") << chickIcon() << u"chick"_s;
        QTest::newRow("symbol") << symbolIcon(u"orange"_s) << u"symbol"_s;
        QTest::newRow("photo") << photoIcon(halvesPicture(QSize(64, 64))) << u"photo"_s;
        QTest::newRow("photo that is not a picture") << photoIcon("<html>"_ba) << u"photoSymbol"_s;
        QTest::newRow("photo without data") << photoIcon(std::nullopt) << u"photoSymbol"_s;
    }

    void avatarShowsWhatItsAppearanceSays()
    {
        QFETCH(BotAppearance, appearance);
        QFETCH(QString, content);
        // Both avatars show the same bot and differ only in isWorking, so the plain one serves as
        // the control for the working dot.
        QVERIFY(showAvatars(uR"(
            BotAvatar { objectName: "shown"; appearances: store; profileID: "alpha"; size: 40 }
            BotAvatar { objectName: "working"; appearances: store; profileID: "alpha"; size: 40; isWorking: true }
        )"_s));
        // Stored after the avatars were created, so they have to pick up the change rather than
        // read it at start.
        m_store->show(u"alpha"_s, appearance);
        BotIconView *icon = iconOf(u"shown"_s);
        QVERIFY(icon);
        // A photo is decoded in the background, so the expected content may come only after a
        // while.
        QVERIFY(spinUntil([&] { return icon->content() == content; }));
        QVERIFY(icon->isFramed());

        const QImage shot = screen();
        QVERIFY(!shot.isNull());
        QQuickItem *shown = QuickTestSupport::findItem(u"shown"_s);
        QQuickItem *working = QuickTestSupport::findItem(u"working"_s);
        const QPointF origin = shown->mapToScene(QPointF());
        const auto pixelAt = [&](QPointF point) { return pixelOf(shot, point); };
        // Sampled in the margin 5 points left of the avatar instead of being assumed, because the
        // window's colour depends on the style and palette.
        const QColor background = pixelAt(QPointF(origin.x() - 5, origin.y() + 20));

        // The rounded corner leaves the square's very corner bare.
        QVERIFY(near(pixelAt(origin + QPointF(0.5, 0.5)), background));
        // Along the edges, beside the content: the tint, or nothing behind a chick.
        const QColor edge = pixelAt(origin + QPointF(1.5, 20));
        // The sample at x = 1.5 is clear of the symbol, which spans 10.4 to 29.6 in a 40 point
        // icon. A chick has no tint to blend, hence the tight tolerance of 2; a photo covers the
        // edge and is checked by its own colours below.
        if (appearance.style == BotIconStyle::chick)
            QVERIFY2(near(edge, background, 2), qPrintable(edge.name()));
        else if (content != u"photo")
            QVERIFY2(near(edge, over(NamedColors::named(appearance.color, false), 0.15, background)),
                qPrintable(edge.name()));
        // The square picture fits the square icon whole, so the seam is at x = 20 and the samples
        // at 4 and 36 are far from it.
        if (content == u"photo") {
            QVERIFY(near(pixelAt(origin + QPointF(4, 20)), Qt::red, 24));
            QVERIFY(near(pixelAt(origin + QPointF(36, 20)), Qt::green, 24));
        }

        // The working dot is blue at the bottom-trailing corner, past the rounded clip; the
        // other avatar has nothing there.
        const QPointF corner(39, 39);
        QVERIFY(near(pixelAt(shown->mapToScene(corner)), background));
        // The dot spans 31.2 to 40 with its centre at 35.6 and a radius of 4.4. (37.5, 37.5) is
        // about 2.7 from that centre, so inside the dot, yet about 14.6 from the centre of the
        // 12.8 point corner, so outside the rounded square. A dot clipped along with the icon
        // would fail here.
        const QColor dot = pixelAt(working->mapToScene(corner - QPointF(1.5, 1.5)));
        QVERIFY2(near(dot, NamedColors::named(u"blue"_s, false), 16), qPrintable(dot.name()));
    }

    void changingTheStoreRedrawsEveryAvatarOfThatBot()
    {
        QVERIFY(showAvatars(uR"(
            BotAvatar { objectName: "first"; appearances: store; profileID: "alpha" }
            BotAvatar { objectName: "second"; appearances: store; profileID: "alpha"; size: 22 }
            BotAvatar { objectName: "other"; appearances: store; profileID: "beta" }
            BotAvatar { objectName: "storeless"; profileID: "alpha" }
        )"_s));
        for (const QString &name : {u"first"_s, u"second"_s, u"other"_s, u"storeless"_s})
            QCOMPARE(iconOf(name)->content(), u"chick"_s);
        // Without anything stored, a bot has its initial icon, the same with and without a store.
        QCOMPARE(iconOf(u"first"_s)->appearance().appearance, BotAppearance::initial(u"alpha"));
        QCOMPARE(iconOf(u"storeless"_s)->appearance().appearance, BotAppearance::initial(u"alpha"));

        // Watching the signal catches a needless update of the other bot's icon, which its
        // unchanged content would not reveal.
        QSignalSpy otherChanged(iconOf(u"other"_s), &BotIconView::appearanceChanged);
        m_store->show(u"alpha"_s, symbolIcon(u"indigo"_s));
        // Checked without waiting: the store's change reaches the icons within show(), and a
        // symbol needs no decoding.
        QCOMPARE(iconOf(u"first"_s)->content(), u"symbol"_s);
        QCOMPARE(iconOf(u"second"_s)->content(), u"symbol"_s);
        QCOMPARE(iconOf(u"first"_s)->appearance().appearance.color, u"indigo"_s);
        QCOMPARE(iconOf(u"other"_s)->content(), u"chick"_s);
        QCOMPARE(otherChanged.size(), 0);
        // Same profile id as the changed bot, but with no store to follow it keeps the initial
        // icon.
        QCOMPARE(iconOf(u"storeless"_s)->content(), u"chick"_s);
    }

    void iconContentFillsWhatItIsGiven()
    {
        QVERIFY(showAvatars(uR"(
            BotIconContent { objectName: "content"; width: 80; height: 40 }
        )"_s));
        // Here the named item is the icon view itself, not an avatar with one inside, so iconOf()
        // does not apply.
        auto *content = qobject_cast<BotIconView *>(QuickTestSupport::findItem(u"content"_s));
        QVERIFY(content);
        // Unframed means no rounded corners, which is what lets the samples below go right into
        // the corners.
        QVERIFY(!content->isFramed());
        content->setAppearance(BotAppearanceValue{photoIcon(halvesPicture(QSize(40, 40)))});
        QVERIFY(spinUntil([&] { return content->content() == u"photo"_s; }));
        const QImage shot = screen();
        const QPointF origin = content->mapToScene(QPointF());
        const auto pixelAt = [&](QPointF point) { return pixelOf(shot, point); };
        // A square picture covering 80 × 40: its middle band, its left half red to the very corner.
        QVERIFY(near(pixelAt(origin + QPointF(0.5, 0.5)), Qt::red, 24));
        // The part drawn is the picture's 40 × 20 middle band, starting at y = 10 and doubled in
        // size, so the seam is at x = 40.
        QVERIFY(near(pixelAt(origin + QPointF(79.5, 39.5)), Qt::green, 24));

        // A photo is on screen at this point; unreadable data has to replace it with the symbol
        // instead of leaving the old picture up.
        content->setAppearance(BotAppearanceValue{photoIcon("no"_ba)});
        QVERIFY(spinUntil([&] { return content->content() == u"photoSymbol"_s; }));
    }

    void settingsListStyleInsetsItsListOnTheCanvas()
    {
        QVERIFY(showAvatars(uR"(
            Rectangle {
                objectName: "behind"; width: 300; height: 80; color: "red"
                SettingsListStyle {
                    objectName: "style"; anchors.fill: parent
                    ListView { objectName: "list"; model: 40; delegate: Label { text: "Row " + index } }
                }
            }
        )"_s));
        QQuickItem *style = QuickTestSupport::findItem(u"style"_s);
        QQuickItem *list = QuickTestSupport::findItem(u"list"_s);
        QVERIFY(style && list);
        QCOMPARE(list->parentItem(), style);
        // Inset by 16 on both sides: 300 − 2 × 16 = 268 wide.
        QCOMPARE(list->x(), 16.0);
        QCOMPARE(list->width(), 268.0);
        // The height stays whole: the vertical inset is made of the list's own margins, which
        // scroll with the rows, so rows can move right up to the edges.
        QCOMPARE(list->height(), 80.0);
        QCOMPARE(list->property("topMargin").toReal(), 12.0);
        QCOMPARE(list->property("bottomMargin").toReal(), 12.0);
        // Forty rows are far more than 80 points can hold, and without clipping they would be
        // drawn beyond the list.
        QVERIFY(list->clip());
        // The canvas fills the whole style, the insets included: nothing of what lies behind shows.
        const QImage shot = screen();
        // The points lie in the left inset, in the right inset and in the list near its lower
        // edge. Each must differ from red by more than 60 in at least one channel.
        for (const QPointF point : {QPointF(2, 78), QPointF(297, 2), QPointF(150, 78)})
            QVERIFY(!near(pixelOf(shot, style->mapToScene(point)), Qt::red, 60));
    }
};

// The test class is declared in a .cpp file, so its generated meta-object code has to be included
// after it.
QTEST_MAIN(BotAvatarTest)
#include "tst_botavatar.moc"
