// The application's windows in the desktop's light and dark palettes: a disabled control is
// drawn in the desktop's disabled colours, so it looks disabled beside an enabled one.
#include "DesktopPalette.h"
#include "QuickTestSupport.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// WCAG's relative luminance of an opaque colour.
double luminance(const QColor &color)
{
    // Undoes the sRGB encoding of one channel from 0 to 1: a straight line near black, a power
    // curve above it. A mid value of 0.5 comes out as about 0.214, so averaging the raw channels
    // would overrate dark colours.
    const auto channel
        = [](double value) { return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// Ratio of the two luminances, lighter over darker, so the order of the arguments does not matter.
// Equal colours give 1; black on white gives 1.05 / 0.05 = 21.
double contrast(const QColor &text, const QColor &background)
{
    const double lighter = std::max(luminance(text), luminance(background));
    const double darker = std::min(luminance(text), luminance(background));
    return (lighter + 0.05) / (darker + 0.05);
}

} // namespace

class WindowPaletteTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded, hence
    // here and not in the test function.
    void initTestCase() { QQuickStyle::setStyle(u"Fusion"_s); }

    void init()
    {
        QuickTestSupport::takeWarnings();
        QuickTestSupport::failOnAnyWarning();
    }

    // Four kinds of control in two schemes make eight rows, named like "dark menu item". The
    // scheme and the colour expression travel with the QML text, so the test function needs no
    // case for a kind of control.
    void disabledControlsLookDisabled_data()
    {
        QTest::addColumn<bool>("dark");
        // Two controls, objectNames "on" and "off" (disabled), alike but for that.
        QTest::addColumn<QString>("controls");
        // The colour the control draws its text in, evaluated on the control.
        QTest::addColumn<QString>("textColor");
        const QString button = u"Button { objectName: \"on\"; text: \"Create\" }\n"
                               u"Button { objectName: \"off\"; text: \"Create\"; enabled: false }"_s;
        const QString plainButton = u"PlainButton { objectName: \"on\"; plainText: \"Check for Updates…\" }\n"
                                    u"PlainButton { objectName: \"off\"; plainText: \"Check for Updates…\";"
                                    u" enabled: false }"_s;
        // Menu items live in a popup, so the menu opens itself once it is complete; until then
        // there is nothing drawn to compare.
        const QString menuItem
            = u"Menu { Component.onCompleted: open()\n"
              u"  MenuItem { objectName: \"on\"; text: \"About Vellastrom\" }\n"
              u"  MenuItem { objectName: \"off\"; text: \"Check for Updates…\"; enabled: false } }"_s;
        const QString field = u"TextField { objectName: \"on\"; text: \"bad name!\" }\n"
                              u"TextField { objectName: \"off\"; text: \"bad name!\"; enabled: false }"_s;
        for (const bool dark : {false, true}) {
            const char *scheme = dark ? "dark" : "light";
            QTest::addRow("%s button", scheme) << dark << button << u"contentItem.color"_s;
            QTest::addRow("%s plain button", scheme) << dark << plainButton << u"contentItem.color"_s;
            QTest::addRow("%s menu item", scheme) << dark << menuItem << u"contentItem.color"_s;
            // A text field draws its own text and has the colour itself, while the buttons and
            // menu items draw theirs through a content item.
            QTest::addRow("%s text field", scheme) << dark << field << u"color"_s;
        }
    }

    void disabledControlsLookDisabled()
    {
        QFETCH(bool, dark);
        QFETCH(QString, controls);
        QFETCH(QString, textColor);
        // Set before the engine exists and declared outside the inner block, so the palette is in
        // force while the controls are created and outlasts them.
        const DesktopPalette desktop(dark);
        {
            QQmlEngine engine;
            QuickTestSupport::prepareEngine(engine);
            QQmlComponent component(&engine);
            component.setData(u"import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Layouts\nimport Vellastrom\n"
                              u"AppWindow { width: 480; height: 320; visible: true\n"
                              u"ColumnLayout {\n%1\n} }"_s.arg(controls)
                                  .toUtf8(),
                QUrl(u"qrc:/tst_windowpalette.qml"_s));
            std::unique_ptr<QObject> root(component.create());
            QVERIFY2(root, qPrintable(component.errorString()));
            auto *quickWindow = qobject_cast<QQuickWindow *>(root.get());
            QVERIFY(QTest::qWaitForWindowExposed(quickWindow));
            // The menu's items may turn up some time after the window is exposed, so both controls
            // are waited for.
            QTRY_VERIFY(QuickTestSupport::findItem(u"off"_s) && QuickTestSupport::findItem(u"on"_s));

            // Evaluates the row's expression with the control as scope object, so
            // "contentItem.color" means that control's own content item.
            const auto colorOf = [&](const QString &objectName) {
                QObject *control = QuickTestSupport::findObject(objectName);
                QQmlExpression expression(qmlContext(control), control, textColor);
                return expression.evaluate().value<QColor>();
            };
            const QColor background = quickWindow->color();
            const QColor enabled = colorOf(u"on"_s);
            const QColor disabled = colorOf(u"off"_s);
            // Proves that the wanted scheme reached the window: a dark row with a light background
            // would otherwise measure the wrong palette and could still pass.
            QCOMPARE(luminance(background) < 0.2, dark);
            // Faded towards the window: clearly weaker than the enabled text, yet still there.
            QVERIFY2(contrast(disabled, background) < contrast(enabled, background) / 1.5,
                qPrintable(u"%1 beside %2 on %3"_s.arg(disabled.name(), enabled.name(), background.name())));
            // With enabled text at a contrast of 15, the disabled text must lie below 10 and above
            // 1.3; text in the background's own colour would have a contrast of 1 and fail here.
            QVERIFY(contrast(disabled, background) > 1.3);
        }
        // Read after the inner block, so warnings raised while the window and the engine are torn
        // down count too.
        QCOMPARE(QuickTestSupport::takeWarnings(), QStringList());
    }
};

QTEST_MAIN(WindowPaletteTest)
#include "tst_windowpalette.moc"
