// Named colours and the symbol icons.
#include "design/DesignPalette.h"
#include "design/NamedColors.h"
#include "design/SymbolIcons.h"
#include "design/SymbolImageProvider.h"

#include <QFile>
#include <QGuiApplication>
#include <QTest>

using namespace Qt::StringLiterals;

// Checks what names resolve to and how the results look once drawn. Colour names and symbol names
// go through their lookups, including names that must end in the default; icon images are
// requested from a provider and inspected pixel by pixel; sheet colours are blended and compared
// by lightness. Each test creates what it needs and shares nothing with the others. The icon tests
// need the icon files to be reachable from the test program, since they ask whether the files
// exist.
class DesignSystemTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row holds the colour for light and for dark mode. The last three rows expect the same
    // pair as blue, because blue is also the answer for a name that is not known.
    void namedColors_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("light");
        QTest::addColumn<QColor>("dark");
        QTest::newRow("green") << u"green"_s << QColor(0x34c759) << QColor(0x30d158);
        QTest::newRow("orange") << u"orange"_s << QColor(0xff9500) << QColor(0xff9f0a);
        QTest::newRow("purple") << u"purple"_s << QColor(0xaf52de) << QColor(0xbf5af2);
        QTest::newRow("teal") << u"teal"_s << QColor(0x30b0c7) << QColor(0x40c8e0);
        QTest::newRow("pink") << u"pink"_s << QColor(0xff2d55) << QColor(0xff375f);
        QTest::newRow("indigo") << u"indigo"_s << QColor(0x5856d6) << QColor(0x5e5ce6);
        QTest::newRow("brown") << u"brown"_s << QColor(0xa2845e) << QColor(0xac8e68);
        QTest::newRow("blue") << u"blue"_s << QColor(0x007aff) << QColor(0x0a84ff);
        // Matching is case-sensitive: "Green" gives 0x007aff, not the 0x34c759 of "green".
        QTest::newRow("capitalised is not the name") << u"Green"_s << QColor(0x007aff) << QColor(0x0a84ff);
        QTest::newRow("empty") << QString() << QColor(0x007aff) << QColor(0x0a84ff);
        QTest::newRow("unknown") << u"red"_s << QColor(0x007aff) << QColor(0x0a84ff);
    }

    void namedColors()
    {
        QFETCH(QString, name);
        QFETCH(QColor, light);
        QFETCH(QColor, dark);
        QCOMPARE(NamedColors::named(name, false), light);
        QCOMPARE(NamedColors::named(name, true), dark);
    }

    // The list is written by hand, so a symbol newly used by a screen is covered only once it is
    // added here.
    void everySymbolInUseHasItsIcon_data()
    {
        QTest::addColumn<QString>("name");
        // Every symbol the application's screens name, and the bots' own symbols.
        const char *const names[] = {"archivebox", "arrow.clockwise", "arrow.down", "arrow.right", "arrow.right.square",
            "arrow.triangle.2.circlepath", "arrow.triangle.branch", "arrow.up.right", "arrow.uturn.backward", "bird",
            "bird.fill", "bolt.fill", "book.closed", "book.closed.fill", "bubble.left.and.bubble.right", "checklist",
            "checkmark", "checkmark.circle", "checkmark.circle.fill", "checkmark.icloud", "chevron.down",
            "chevron.right", "circle.dotted", "circle.fill", "clock", "cpu", "cup.and.saucer.fill", "desktopcomputer",
            "doc", "doc.on.doc", "doc.questionmark", "doc.richtext", "doc.text", "ellipsis",
            "exclamationmark.arrow.triangle.2.circlepath", "exclamationmark.circle",
            "externaldrive.connected.to.line.below", "eye", "flag.fill", "folder", "gearshape",
            "globe.europe.africa.fill", "heart.fill", "hourglass", "leaf.fill", "lightbulb.fill",
            "line.3.horizontal.decrease", "lock.fill", "lock.shield", "minus.circle", "moon.stars.fill",
            "mountain.2.fill", "paintpalette", "paintpalette.fill", "paperclip", "paperplane", "paperplane.fill",
            "pawprint.fill", "pencil", "person.2.circle.fill", "person.crop.circle",
            "person.crop.circle.badge.gearshape", "person.crop.circle.dashed", "photo", "plus", "puzzlepiece.extension",
            "puzzlepiece.fill", "questionmark.bubble", "rectangle.split.3x1", "rectangle.stack.badge.plus",
            "server.rack", "shuffle", "sidebar.trailing", "slider.horizontal.3", "sparkles", "square.and.pencil",
            "stop.fill", "terminal", "terminal.fill", "text.bubble", "trash", "xmark", "xmark.circle.fill"};
        // One row per name lets the remaining symbols run when one fails, and the failure names
        // the symbol.
        for (const char *name : names)
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    // The checks catch different gaps: a name absent from the table, a name that leads to the
    // fallback, and a path with no file behind it.
    void everySymbolInUseHasItsIcon()
    {
        QFETCH(QString, name);
        QVERIFY(SymbolIcons::contains(name));
        const QString path = SymbolIcons::resourcePath(name);
        QVERIFY(path != SymbolIcons::fallbackResourcePath());
        QVERIFY2(QFile::exists(path), qPrintable(path));
    }

    void unknownNamesGetTheFallback_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("unknown") << u"robot.arm"_s;
        QTest::newRow("empty") << QString();
        // The fallback has a key of its own, but that key must not count as a symbol name.
        QTest::newRow("the fallback's own key") << u"fallback"_s;
        // A name shaped like a path must still resolve to the fallback icon, not to a file of that
        // name.
        QTest::newRow("a path") << u"../../etc/passwd"_s;
    }

    // contains() and resourcePath() have to agree: a name the first denies must get the fallback
    // path from the second, and that file must exist.
    void unknownNamesGetTheFallback()
    {
        QFETCH(QString, name);
        QVERIFY(!SymbolIcons::contains(name));
        QCOMPARE(SymbolIcons::resourcePath(name), SymbolIcons::fallbackResourcePath());
        QVERIFY(QFile::exists(SymbolIcons::fallbackResourcePath()));
    }

    void iconsAreTintedToTheAskedColour()
    {
        SymbolImageProvider provider;
        QSize size;
        // The id is the symbol's name, a slash and the colour. %23 is the encoded "#", and the
        // eight digits start with alpha, so ff0a84ff is opaque 0a84ff.
        const QImage image = provider.requestImage(u"plus/%23ff0a84ff"_s, &size, QSize(48, 48));
        QCOMPARE(size, QSize(48, 48));
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Only fully opaque pixels are compared. Along anti-aliased edges the colour may
                // be rounded, so a partly covered pixel need not give back the exact tint.
                if (pixel.alpha() == 255) {
                    ++inked;
                    QCOMPARE(pixel.rgb(), QColor(0x0a84ff).rgb());
                }
            }
        }
        // Guards against an image with no opaque pixel, for which the loop above would compare
        // nothing.
        QVERIFY(inked > 20);
        // An unknown symbol still draws (the fallback), never an empty image.
        const QImage fallback = provider.requestImage(u"no.such.symbol/%23000000"_s, &size, QSize(24, 24));
        QVERIFY(!fallback.isNull());
        QVERIFY(fallback != QImage(fallback.size(), fallback.format()));
    }

    // A shape the table marks filled is inked inside, not only along its outline.
    void filledSymbolsAreFilled_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("filled");
        QTest::newRow("circle.fill") << u"circle.fill"_s << true;
        // The counterexample: a provider that filled every shape would pass the row above and fail
        // here.
        QTest::newRow("circle.dotted") << u"circle.dotted"_s << false;
    }

    void filledSymbolsAreFilled()
    {
        QFETCH(QString, name);
        QFETCH(bool, filled);
        SymbolImageProvider provider;
        QSize size;
        const QImage image = provider.requestImage(name + u"/%23000000"_s, &size, QSize(48, 48));
        // Pixel (24, 24) is in the middle of the 48 × 48 image, far from a circle's outline. One
        // comparison serves both rows: opaque for the filled circle, anything less for the dotted
        // one.
        QCOMPARE(image.pixelColor(24, 24).alpha() == 255, filled);
    }

    // A sheet's edge shows against the sheet and against the dimmed window around it, and the
    // window behind a sheet is dimmed well, with the colours of common light and dark desktops.
    void sheetsStandOut_data()
    {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << QColor(239, 240, 241) << QColor(35, 38, 41) << false;
        QTest::newRow("dark") << QColor(49, 54, 59) << QColor(239, 240, 241) << true;
        QTest::newRow("white") << QColor(255, 255, 255) << QColor(0, 0, 0) << false;
        QTest::newRow("black") << QColor(36, 36, 36) << QColor(255, 255, 255) << true;
    }

    // Takes the edge and dimming colours the palette gives for a window, works out how the dimmed
    // window looks, and requires enough difference in lightness between the three. The limits are
    // relations, so the palette's exact colours may change within them.
    void sheetsStandOut()
    {
        QFETCH(QColor, window);
        QFETCH(QColor, text);
        QFETCH(bool, dark);
        const QColor edge = DesignPalette::sheetEdge(window, text);
        const QColor dimming = DesignPalette::sheetDimming(dark);
        // Blends a translucent colour over an opaque one, channel by channel: b + (a - b) × alpha.
        // White under black at alpha 0.4 gives 1 + (0 - 1) × 0.4 = 0.6. The order of arguments
        // matters, as only the alpha of the upper colour is used.
        const auto over = [](const QColor &below, const QColor &above) {
            const auto blend = [&](float b, float a) { return b + (a - b) * above.alphaF(); };
            return QColor::fromRgbF(blend(below.redF(), above.redF()), blend(below.greenF(), above.greenF()),
                blend(below.blueF(), above.blueF()));
        };
        const QColor dimmed = over(window, dimming);
        // The edge is compared below as it is, without blending, which holds only if it is opaque.
        QCOMPARE(edge.alpha(), 255);
        // Lightness runs from 0 to 1. The darkest window, 36 of 255, is about 0.14, so its edge
        // cannot be 0.15 darker and has to be at least about 0.29; a white window needs an edge of
        // 0.85 or less.
        QVERIFY(qAbs(edge.lightnessF() - window.lightnessF()) >= 0.15);
        QVERIFY(qAbs(edge.lightnessF() - dimmed.lightnessF()) >= 0.15);
        // The limit is relative, so it suits dark windows too: white must fall to 0.75 or below,
        // and 0.14 to about 0.106.
        QVERIFY(dimmed.lightnessF() <= window.lightnessF() * 0.75);
    }
};

QTEST_MAIN(DesignSystemTest)
#include "tst_designsystem.moc"
