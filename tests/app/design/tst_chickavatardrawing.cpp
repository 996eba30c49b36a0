// The chick drawing: its colours, the perceptual lightening, and what lands on which pixels for
// the choices that change the picture.
#include "design/ChickAvatarPainter.h"
#include "design/PerceptualColor.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Draws chick avatars into off-screen images and judges the result by single pixels or by
// comparing two whole drawings. A test describes an avatar through chick(), which starts from a
// clear backdrop and applies one change, turns it into an image with drawn(), and compares colours
// through near() so that anti-aliasing and rounding do not matter. The tests share no state. Slots
// ending in _data only fill the table that the slot of the same name fetches row by row.
QImage drawn(const ChickAvatar &avatar, QSize size = QSize(100, 100))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be filled before painting; the probes for
    // empty places rely on this.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The frame covers the whole image, so at the default 100 × 100 one design unit is one pixel.
    ChickAvatarPainter::paint(painter, avatar, QRectF(QPointF(), size));
    // The painter has to let go of the image before it is returned, since it would otherwise still
    // be active on the image being handed over.
    painter.end();
    return image;
}

// The clear backdrop is set before the change runs, so a change may still replace it, as the
// backdrop rows do. The parameter is a plain function pointer, so the lambdas passed in cannot
// capture anything.
ChickAvatar chick(void (*change)(ChickAvatar &))
{
    ChickAvatar avatar;
    avatar.backdrop = ChickBackdrop::clear;
    change(avatar);
    return avatar;
}

// The tolerance is inclusive and applies to each channel on its own. Alpha counts too, so
// transparent black and opaque black are not near each other.
bool near(QColor actual, QColor expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance
        && std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

// The pixels inside the path, grown by a pixel for the anti-aliased rim.
QImage coverage(const QPainterPath &path, QSize size)
{
    QImage mask(size, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter painter(&mask);
    painter.fillPath(path, Qt::black);
    // A pen 2 wide is centred on the outline, so 1 of it falls outside the fill. The path must
    // already be in pixels for this to be one pixel.
    painter.strokePath(path, QPen(Qt::black, 2));
    painter.end();
    return mask;
}

} // namespace

class ChickAvatarDrawingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chickColoursAreTheirBytes()
    {
        QCOMPARE(ChickAvatarPainter::color(ChickColor::sky), QColor(0x9B, 0xD5, 0xEA));
        QCOMPARE(ChickAvatarPainter::color(ChickColor::midnight), QColor(0x28, 0x38, 0x4D));
        // The number gives 24 bits of colour and no alpha, yet the result must be opaque.
        QCOMPARE(ChickAvatarPainter::color(ChickColor(0xFFFFFF)).alpha(), 255);
    }

    void lightening_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<qreal>("fraction");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("nothing keeps the colour") << QColor(0x9BD5EA) << 0.0 << QColor(0x9BD5EA);
        QTest::newRow("all the way is white") << QColor(0x365364) << 1.0 << QColor(Qt::white);
        // The expected 0x63 is 99, well under the 127 or 128 that averaging the bytes of black and
        // white would give, so a plain mix of channels fails here.
        QTest::newRow("black halfway is a perceptual mid grey") << QColor(Qt::black) << 0.5 << QColor(0x636363);
        // Only red, green and blue move to white; the half-transparent 128 has to come back
        // unchanged even at the full fraction.
        QTest::newRow("alpha is kept") << QColor(0, 0, 0, 128) << 1.0 << QColor(255, 255, 255, 128);
    }

    void lightening()
    {
        QFETCH(QColor, color);
        QFETCH(qreal, fraction);
        QFETCH(QColor, expected);
        const QColor lightened = PerceptualColor::lightened(color, fraction);
        QVERIFY2(near(lightened, expected, 1), qPrintable(lightened.name(QColor::HexArgb)));
    }

    // Checks only the direction of the change for a small fraction on a saturated colour: lighter
    // than before, but short of white.
    void lighteningOnlyLightens()
    {
        const QColor body = ChickAvatarPainter::color(ChickColor::rose);
        const QColor lighter = PerceptualColor::lightened(body, 0.22);
        QVERIFY(lighter.lightnessF() > body.lightnessF());
        QVERIFY(lighter != QColor(Qt::white));
    }

    // Pixels whose content says which choice was drawn (sampled at the pixel's centre, in a
    // 100 × 100 frame, so in design units).
    void probes_data()
    {
        QTest::addColumn<ChickAvatar>("avatar");
        QTest::addColumn<QPoint>("pixel");
        QTest::addColumn<QColor>("expected");
        // A pixel nobody painted reads back with all four channels 0, and near() compares all
        // four.
        const QColor transparent(0, 0, 0, 0);
        const QColor eyes = ChickAvatarPainter::color(ChickColor::ink);
        const QColor cream = ChickAvatarPainter::color(ChickColor::cream);

        QTest::newRow("clear backdrop leaves the corner transparent")
            << chick([](ChickAvatar &) {}) << QPoint(2, 2) << transparent;
        QTest::newRow("solid backdrop is the background colour")
            << chick([](ChickAvatar &a) { a.backdrop = ChickBackdrop::solid; }) << QPoint(2, 2) << cream;
        // The centre of pixel (99, 99) is half a unit short of the corner, so the gradient is
        // almost but not exactly at its end; the tolerance takes up the rest.
        QTest::newRow("gradient ends in the background colour")
            << chick([](ChickAvatar &a) { a.backdrop = ChickBackdrop::gradient; }) << QPoint(99, 99) << cream;
        QTest::newRow("the first confetti dot is white over the gradient")
            << chick([](ChickAvatar &a) { a.backdrop = ChickBackdrop::confetti; }) << QPoint(8, 12) << QColor(0xF5F4EF);
        // This row and the next probe the same pixel, so the difference between them can only come
        // from the shell.
        QTest::newRow("no eggshell leaves the dome's place empty")
            << chick([](ChickAvatar &a) { a.shellStyle = ChickShell::none; }) << QPoint(50, 24) << transparent;
        QTest::newRow("the eggshell covers the dome")
            << chick([](ChickAvatar &) {}) << QPoint(50, 24) << QColor(0xF6F5EE);
        QTest::newRow("a classic eye is a dot") << chick([](ChickAvatar &) {}) << QPoint(41, 54) << eyes;
        // Wink is probed on both eyes, as only the right one may change from the classic face.
        QTest::newRow("wink: the left eye stays a dot")
            << chick([](ChickAvatar &a) { a.expression = ChickExpression::wink; }) << QPoint(41, 54) << eyes;
        QTest::newRow("wink: the right eye is an arch, not a dot")
            << chick([](ChickAvatar &a) { a.expression = ChickExpression::wink; }) << QPoint(57, 55)
            << QColor(0xA5D9EC);
        // Pixel (42, 58) lies below the classic dot but inside the surprised one, so this row and
        // the next tell the two heights apart.
        QTest::newRow("a classic dot is not that tall")
            << chick([](ChickAvatar &) {}) << QPoint(42, 58) << QColor(0x9CCCDE);
        QTest::newRow("surprised: the dots are taller")
            << chick([](ChickAvatar &a) { a.expression = ChickExpression::surprised; }) << QPoint(42, 58) << eyes;
        QTest::newRow("glasses leave the lenses clear")
            << chick([](ChickAvatar &a) { a.accessory = ChickAccessory::glasses; }) << QPoint(37, 51)
            << QColor(0xA2D7EB);
        // Same pixel as the glasses row: red falls from 0xA2 to 0x3A, a gap of 104 against a
        // tolerance of 10.
        QTest::newRow("sunglasses fill them") << chick([](ChickAvatar &a) { a.accessory = ChickAccessory::sunglasses; })
                                              << QPoint(37, 51) << QColor(0x3A5768);
        QTest::newRow("the crown sits above the shell")
            << chick([](ChickAvatar &a) { a.accessory = ChickAccessory::crown; }) << QPoint(50, 12) << QColor(0xF0BED3);
    }

    void probes()
    {
        QFETCH(ChickAvatar, avatar);
        QFETCH(QPoint, pixel);
        QFETCH(QColor, expected);
        const QColor actual = drawn(avatar).pixelColor(pixel);
        QVERIFY2(near(actual, expected, 10),
            qPrintable(u"%1 instead of %2"_s.arg(actual.name(QColor::HexArgb), expected.name(QColor::HexArgb))));
    }

    // Draws the same avatar at 100 × 100 and 200 × 100, then undoes the stretch by scaling. A
    // chick kept square and centred in the wide frame would come out narrow and differ in far more
    // pixels.
    void aWideFrameStretchesTheChick()
    {
        const ChickAvatar avatar = chick([](ChickAvatar &a) { a.accessory = ChickAccessory::headphones; });
        const QImage square = drawn(avatar);
        // Squeezed back to a square, the wide drawing is the square one but for anti-aliased rims.
        const QImage squeezed
            = drawn(avatar, QSize(200, 100)).scaled(100, 100, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        int differing = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                if (!near(square.pixelColor(x, y), squeezed.pixelColor(x, y), 24))
                    ++differing;
            }
        }
        // Up to 99 of the 10,000 pixels may differ by more than 24 in some channel, which leaves
        // room for rims smoothed differently by the scaling.
        QVERIFY2(differing < 100, qPrintable(QString::number(differing)));
        // Not square: the chick is twice as wide as it is tall where it is square.
        const QImage wide = drawn(avatar, QSize(200, 100));
        // Column 41 lands on column 82 while the row stays 54. The comparison can be exact because
        // this pixel is inside the flat colour of the left eye.
        QCOMPARE(wide.pixelColor(2 * 41, 54), square.pixelColor(41, 54));
    }

    void eggshellPatternsStayOnTheShell_data()
    {
        QTest::addColumn<ChickShell>("shell");
        QTest::newRow("speckled") << ChickShell::speckled;
        QTest::newRow("striped") << ChickShell::striped;
    }

    // The two drawings differ only in shell style, so each pixel that changes belongs to the
    // pattern, and each must lie under the mask of the shell's outline.
    void eggshellPatternsStayOnTheShell()
    {
        QFETCH(ChickShell, shell);
        ChickAvatar plain;
        plain.backdrop = ChickBackdrop::clear;
        ChickAvatar patterned = plain;
        patterned.shellStyle = shell;
        const QSize size(400, 400);
        const QImage before = drawn(plain, size);
        const QImage after = drawn(patterned, size);
        // The outline is in units of a 100-unit frame, so it is scaled by 4 to match the 400-pixel
        // drawings.
        const QImage cap = coverage(QTransform::fromScale(4, 4).map(ChickAvatarPainter::eggshellOutline()), size);
        int changed = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                if (before.pixel(x, y) == after.pixel(x, y))
                    continue;
                ++changed;
                QVERIFY2(qAlpha(cap.pixel(x, y)) > 0, qPrintable(u"(%1, %2)"_s.arg(x).arg(y)));
            }
        }
        // Without this, a pattern that draws nothing would pass, as the loop would have no pixel
        // to check.
        QVERIFY(changed > 100);
    }

    void theTinyBeakIsSmallerAboutTheSameCentre()
    {
        const QPainterPath classic = ChickAvatarPainter::beakOutline();
        // The offsets keep one point fixed: 0.7 × 50 + 15 = 50 across, and 18.5 / 0.3 ≈ 61.67
        // down. The beak therefore shrinks around (50, 61.67).
        const QPainterPath tiny = QTransform(0.7, 0, 0, 0.7, 15, 18.5).map(classic);
        QVERIFY(qAbs(tiny.boundingRect().width() - 0.7 * classic.boundingRect().width()) < 1e-9);
        const QColor beak = ChickAvatarPainter::color(ChickColor::orange);
        // A point on the classic beak's rim but outside the tiny one.
        const QPoint rim(47, 60);
        // The rim pixel is partly covered by anti-aliasing, hence the wide tolerance of 24.
        QVERIFY(near(drawn(chick([](ChickAvatar &) {})).pixelColor(rim), beak, 24));
        const QImage small = drawn(chick([](ChickAvatar &a) { a.beakStyle = ChickBeak::tiny; }));
        // The pixel's centre (47.5, 60.5) on the tiny beak corresponds to about (46.4, 60) on the
        // classic one, which is already outside the outline.
        QVERIFY(!near(small.pixelColor(rim), beak, 24));
        QVERIFY(near(small.pixelColor(50, 61), beak, 24));
    }
};

// The class is declared in a .cpp file, so its moc output must be included after it for the slots
// to be found.
QTEST_MAIN(ChickAvatarDrawingTest)
#include "tst_chickavatardrawing.moc"
