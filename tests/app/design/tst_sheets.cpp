// Modal sheets: the edge of a sheet shows around all it draws, header and footer included, and
// the window behind it is dimmed, in a light and a dark palette; a sheet in a window of its own
// frames that window and dims the one below it while it shows. And every dialog is such a sheet.
#include "DesktopPalette.h"
#include "QuickTestSupport.h"
#include "RunTask.h"

#include <QDirIterator>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The rectangle is in the coordinates of the window's scene, so items under different parents can
// be compared directly. It covers the item's own width and height, not children that stick out of
// it.
QRectF sceneBounds(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Compares HSL lightness alone, on a scale from 0 to 1. Lightness 0.94 against 0.70 passes with
// 0.24, 0.94 against 0.85 fails with 0.09. Pure red and pure blue both have lightness 0.5 and so
// do not stand out from each other.
bool standsOut(const QColor &a, const QColor &b)
{
    return qAbs(a.lightnessF() - b.lightnessF()) >= 0.15;
}

// The item over the overlay that dims the window behind a modal popup: the overlay's child that
// covers it and is not the popup's own.
QQuickItem *dimmer(QQuickItem *overlay, QQuickItem *popupItem)
{
    // Asking for a valid "color" property passes over plain items that cover the overlay without
    // painting it. With no match the result is null, which the caller has to check before using
    // it.
    for (QQuickItem *child : overlay->childItems()) {
        if (child != popupItem && child->isVisible() && child->property("color").isValid()
            && sceneBounds(child) == sceneBounds(overlay))
            return child;
    }
    return nullptr;
}

} // namespace

class SheetsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The style has to be chosen before the first QML that imports Qt Quick Controls is loaded, so
    // it is set once ahead of all tests.
    void initTestCase() { QQuickStyle::setStyle(u"Fusion"_s); }
    // Runs before each data row and cleanup() after it, so a warning fails the row that caused it.
    void init() { QuickTestSupport::failOnAnyWarning(); }
    void cleanup() { QCOMPARE(QuickTestSupport::takeWarnings(), QStringList()); }

    void aSheetShowsItsEdgeAndDimsItsWindow_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QByteArray>("sheet");
        // Both fragments name their popup "sheet", because the test finds it by that name. They
        // are pasted into the AppWindow below and may use its ids.
        const QByteArray framed = R"(
            Sheet {
                objectName: "sheet"
                parent: Overlay.overlay
                anchors.centerIn: parent
                width: 300
                height: 200
                header: ToolBar { Label { text: "Title" } }
                footer: DialogButtonBox { standardButtons: DialogButtonBox.Ok }
                Label { text: "Content" }
            })";
        // Needs the id "window" and the property "failure" of the surrounding document.
        const QByteArray alert = R"(ErrorAlert { objectName: "sheet"; target: window; property: "failure" })";
        for (const bool dark : {false, true}) {
            QTest::addRow("%s sheet with a toolbar", dark ? "dark" : "light") << dark << framed;
            QTest::addRow("%s error alert", dark ? "dark" : "light") << dark << alert;
        }
    }

    void aSheetShowsItsEdgeAndDimsItsWindow()
    {
        QFETCH(bool, dark);
        QFETCH(QByteArray, sheet);
        // Declared before the engine, so the palette is set up before any QML loads and, as locals
        // are destroyed in reverse order, outlives the window.
        const DesktopPalette desktop(dark);
        QQmlEngine engine;
        QuickTestSupport::prepareEngine(engine);
        QQmlComponent component(&engine);
        // The literal leaves the AppWindow open. The fragment follows as its child and the
        // appended brace closes it.
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Vellastrom
            AppWindow {
                id: window
                property var failure: null
                readonly property Item overlay: Overlay.overlay
                width: 640; height: 480; visible: true
            )"_ba
                + sheet + "\n}",
            QUrl(u"qrc:/tst_sheets.qml"_s));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QObject *popup = root->findChild<QObject *>(u"sheet"_s);
        QVERIFY(popup);
        // The property starts as null. The alert row gets its text from here, and the plain sheet
        // does not refer to it.
        if (root->property("failure").isNull())
            root->setProperty("failure", u"The server is not reachable."_s);
        // The popup is reached by name through the meta-object. "opened" turns true only once the
        // enter transition is over, so colours and geometry are read in their final state.
        QMetaObject::invokeMethod(popup, "open");
        QVERIFY(spinUntil([&] { return popup->property("opened").toBool(); }));

        // The window behind is dimmed all over.
        auto *overlay = root->property("overlay").value<QQuickItem *>();
        auto *background = popup->property("background").value<QQuickItem *>();
        // The background's parent is the popup's own item, which also lies in the overlay. Passing
        // it keeps the sheet from being taken for its dimmer.
        QQuickItem *dimming = dimmer(overlay, background->parentItem());
        QVERIFY(dimming);
        QVERIFY(dimming->property("color").value<QColor>().alphaF() >= 0.25);

        // The edge lies around the header, the content and the footer, and shows.
        const QRectF edge = sceneBounds(background);
        // The parts must leave one pixel free on each side. A 300 by 200 sheet centred in 640 by
        // 480 starts at (170, 140), so they must fit into 298 by 198 from (171, 141). Otherwise a
        // toolbar would paint over the line.
        for (const char *part : {"header", "contentItem", "footer"}) {
            auto *item = popup->property(part).value<QQuickItem *>();
            if (!item || !item->isVisible())
                continue;
            QVERIFY2(edge.adjusted(1, 1, -1, -1).contains(sceneBounds(item)), part);
        }
        QVERIFY(background->property("border").value<QObject *>()->property("width").toReal() >= 1);
        const QColor edgeColor = background->property("border").value<QObject *>()->property("color").value<QColor>();
        // Measured against the window colour of the current palette, so the same check serves
        // light and dark.
        QVERIFY(standsOut(edgeColor, QGuiApplication::palette().window().color()));
    }

    void aSheetWindowFramesItselfAndDimsTheWindowBelow_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void aSheetWindowFramesItselfAndDimsTheWindowBelow()
    {
        QFETCH(bool, dark);
        const DesktopPalette desktop(dark);
        QQmlEngine engine;
        QuickTestSupport::prepareEngine(engine);
        QQmlComponent component(&engine);
        // The alias lets the test reach the inner window from the root object. The menu bar is
        // there to show that the dimming covers more than the content area.
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Vellastrom
            AppWindow {
                id: window
                property alias sheet: sheet
                width: 640; height: 480; visible: true
                menuBar: MenuBar { Menu { title: "File" } }
                SheetWindow {
                    id: sheet
                    transientParent: window
                    width: 300; height: 200
                    header: ToolBar { Label { text: "Archived chats" } }
                }
            }
        )"_ba,
            QUrl(u"qrc:/tst_sheetwindow.qml"_s));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *sheet = root->property("sheet").value<QQuickWindow *>();
        // Looked up anew on each call, since the item need not exist before the sheet is first
        // shown. The check below accepts both a missing and a hidden one.
        const auto dimming = [] { return QuickTestSupport::findItem(u"sheetWindow.dimming"_s); };
        QVERIFY(!dimming() || !dimming()->isVisible());

        sheet->setVisible(true);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // The window below, its menu bar included, lies under the dimming.
        QQuickItem *dimmed = dimming();
        // The search goes by name, so the window is checked too: the dimming must belong to the
        // window below, while the edge further down must belong to the sheet.
        QVERIFY(dimmed && dimmed->isVisible() && dimmed->window() == window);
        QCOMPARE(sceneBounds(dimmed), QRectF(0, 0, window->width(), window->height()));
        QVERIFY(dimmed->property("color").value<QColor>().alphaF() >= 0.25);
        // The sheet's edge lies around all of it, above its header.
        QQuickItem *edge = QuickTestSupport::findItem(u"sheetWindow.edge"_s);
        QVERIFY(edge && edge->window() == sheet);
        QCOMPARE(sceneBounds(edge), QRectF(0, 0, sheet->width(), sheet->height()));
        // A higher z paints later among siblings. Below the header's z, the toolbar would cover
        // the top of the edge.
        QVERIFY(edge->z() > sheet->property("header").value<QQuickItem *>()->z());
        QVERIFY(standsOut(edge->property("border").value<QObject *>()->property("color").value<QColor>(),
            QGuiApplication::palette().window().color()));

        sheet->setVisible(false);
        // The dimming may go a little after the sheet, hence the wait.
        QVERIFY(spinUntil([&] { return !dimming()->isVisible(); }));
    }

    // A dialog of the application is a sheet: framed, and dimming its window.
    void everyDialogIsASheet()
    {
        // "Dialog {" and "delegate:Dialog{" match. "ErrorDialog {" and "DialogButtonBox {" do not,
        // because the word must follow a line start, a space or a colon and be followed by the
        // brace. This is a plain text search, so a commented-out Dialog counts too.
        const QRegularExpression dialog(u"(^|[\\s:])Dialog\\s*\\{"_s, QRegularExpression::MultilineOption);
        QStringList bare;
        QDirIterator files(QStringLiteral(VELLASTROM_SOURCE_DIR) + u"/Vellastrom"_s, {u"*.qml"_s}, QDir::Files,
            QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // The one file that is exempt. Moving or renaming it means changing this path.
            if (path.endsWith(u"/design/Sheet.qml"_s))
                continue;
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            if (QString::fromUtf8(file.readAll()).contains(dialog))
                bare.append(path);
        }
        QCOMPARE(bare, QStringList());
    }
};

QTEST_MAIN(SheetsTest)
#include "tst_sheets.moc"
