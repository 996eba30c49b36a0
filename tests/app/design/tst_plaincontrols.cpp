// The plain-text controls, each given a text with markup pointing at a loopback listener and shown
// (menus, rows, dialogs and tips open): nothing crashes, nothing is fetched, nothing is read as
// markup or as a mnemonic, the text shows isolated and as it is, and its accessible name is the
// text itself.
#include "LoopbackListener.h"
#include "MarkupSeed.h"
#include "QuickTestSupport.h"
#include "RichTextWalk.h"
#include "RunTask.h"
#include "support/IsolatedText.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

void collectTexts(QQuickItem *item, QStringList &texts)
{
    if (item->inherits("QQuickText"))
        texts.append(item->property("text").toString());
    for (QQuickItem *child : item->childItems())
        collectTexts(child, texts);
}

// The texts shown in the window, or only in the item of that objectName once it exists.
QStringList shownTexts(QQuickWindow *window, const QString &showsIn)
{
    QStringList texts;
    QQuickItem *root = showsIn.isEmpty() ? window->contentItem() : QuickTestSupport::findItem(showsIn);
    if (root)
        collectTexts(root, texts);
    return texts;
}

} // namespace

class PlainControlsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(u"Fusion"_s); }

    void init()
    {
        QuickTestSupport::takeWarnings();
        QuickTestSupport::failOnAnyWarning();
    }

    // A button given its implicit width, as a layout gives it (in whole pixels), shows its whole
    // title, whatever the fraction of the title's width.
    void aButtonAsWideAsItAsksShowsItsWholeTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("preview model") << u"Preview model"_s;
        QTest::newRow("preview fast model") << u"Preview fast model"_s;
        QTest::newRow("short") << u"sim-1"_s;
    }

    void aButtonAsWideAsItAsksShowsItsWholeTitle()
    {
        QFETCH(QString, title);
        QQmlEngine engine;
        QuickTestSupport::prepareEngine(engine);
        QQmlComponent component(&engine);
        component.setData(
            u"import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Layouts\nimport Vellastrom\n"
            u"ApplicationWindow { required property string title; width: 480; height: 120; visible: true\n"
            u"RowLayout { width: parent.width\n"
            u"  PlainToolButton { objectName: \"control\"; Layout.fillWidth: true;"
            u" Layout.maximumWidth: implicitWidth; plainText: title; font.pointSize: Fonts.caption;"
            u" icon.source: DesignPalette.symbolSource(\"slider.horizontal.3\", \"black\");"
            u" icon.width: 14; icon.height: 14 }\n"
            u"  Item { Layout.fillWidth: true } } }"_s.toUtf8(),
            QUrl(u"qrc:/tst_plaincontrols_width.qml"_s));
        std::unique_ptr<QObject> window(component.createWithInitialProperties({{u"title"_s, title}}));
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(qobject_cast<QQuickWindow *>(window.get())));
        QQuickItem *button = QuickTestSupport::findItem(u"control"_s);
        QVERIFY(button);
        QList<QQuickItem *> texts = button->findChildren<QQuickItem *>();
        texts.removeIf([](const QQuickItem *item) { return !item->inherits("QQuickText"); });
        QCOMPARE(texts.size(), qsizetype(1));
        QTRY_VERIFY(texts.first()->width() > 0);
        QVERIFY2(!texts.first()->property("truncated").toBool(),
            qPrintable(u"%1 in %2"_s.arg(texts.first()->implicitWidth()).arg(texts.first()->width())));
        QCOMPARE(QuickTestSupport::takeWarnings(), QStringList());
    }

    void showsTheTextAsItIs_data()
    {
        QTest::addColumn<QString>("control");
        // Where the text must show; a combo box's closed box shows it too, so its first row.
        QTest::addColumn<QString>("showsIn");
        QTest::newRow("label") << u"PlainLabel { objectName: \"control\"; plainText: root.markup }"_s << QString();
        QTest::newRow("secondary label") << u"SecondaryLabel { objectName: \"control\"; plainText: root.markup }"_s
                                         << QString();
        QTest::newRow("tool button") << u"PlainToolButton { objectName: \"control\"; plainText: root.markup;"
                                        u" icon.source: DesignPalette.symbolSource(\"bird\", \"black\") }"_s
                                     << QString();
        QTest::newRow("button") << u"PlainButton { objectName: \"control\"; plainText: root.markup }"_s << QString();
        QTest::newRow("menu item") << u"Menu { Component.onCompleted: open()\n"
                                      u"  PlainMenuItem { objectName: \"control\"; plainText: root.markup;"
                                      u" icon.source: DesignPalette.symbolSource(\"bird\", \"black\") } }"_s
                                   << QString();
        QTest::newRow("combo box of texts")
            << u"PlainComboBox { objectName: \"control\"; model: [root.markup, \"Q&A\"];"
               u" Component.onCompleted: popup.open() }"_s
            << u"control.row.0"_s;
        QTest::newRow("combo box of objects")
            << u"PlainComboBox { objectName: \"control\"; textRole: \"name\"; model: [{ name: root.markup }];"
               u" Component.onCompleted: popup.open() }"_s
            << u"control.row.0"_s;
        QTest::newRow("combo box of a list model with a role named model")
            << u"PlainComboBox { objectName: \"control\"; textRole: \"name\";"
               u" model: ListModel { Component.onCompleted: append({ name: root.markup, model: \"m\" }) }"
               u" Component.onCompleted: popup.open() }"_s
            << u"control.row.0"_s;
        QTest::newRow("dialog header")
            << u"Dialog { objectName: \"dialog\"; Component.onCompleted: open()\n"
               u"  header: PlainDialogHeader { objectName: \"control\"; plainText: root.markup }"
               u"  standardButtons: Dialog.Ok }"_s
            << QString();
        QTest::newRow("tool tip")
            << u"PlainToolTip { objectName: \"control\"; delay: 0; visible: true; plainText: root.markup }"_s
            << QString();
    }

    void showsTheTextAsItIs()
    {
        QFETCH(QString, control);
        QFETCH(QString, showsIn);
        LoopbackListener listener;
        const QString markup = MarkupSeed(listener.url()).text(u"control"_s);
        {
            QQmlEngine engine;
            QuickTestSupport::prepareEngine(engine);
            QQmlComponent component(&engine);
            component.setData(u"import QtQuick\nimport QtQuick.Controls\nimport Vellastrom\n"
                              u"ApplicationWindow { id: root; required property string markup;"
                              u" width: 640; height: 480; visible: true\n%1\n}"_s.arg(control)
                                  .toUtf8(),
                QUrl(u"qrc:/tst_plaincontrols.qml"_s));
            std::unique_ptr<QObject> window(component.createWithInitialProperties({{u"markup"_s, markup}}));
            QVERIFY2(window, qPrintable(component.errorString()));
            auto *quickWindow = qobject_cast<QQuickWindow *>(window.get());
            QVERIFY(QTest::qWaitForWindowExposed(quickWindow));
            // Menus, popups and tips open and lay out after the window shows, later on a busy machine.
            QStringList texts;
            QTRY_VERIFY2_WITH_TIMEOUT((texts = shownTexts(quickWindow, showsIn)).contains(isolatedText(markup)),
                qPrintable(texts.join(u'\n').left(500)), 10000);
            // Time for any picture a text names to be asked for.
            QTest::qWait(300);

            QCOMPARE(QuickTestSupport::richTextItems(), QStringList());

            QObject *shown = QuickTestSupport::findObject(u"control"_s);
            QVERIFY(shown);
            // A tip is no item: what it shows, its label, carries the name.
            if (shown->inherits("QQuickPopup"))
                shown = shown->property("contentItem").value<QQuickItem *>();
            QVERIFY(shown);
            QQmlExpression accessibleName(qmlContext(shown), shown, u"Accessible.name"_s);
            // A combo box names itself by its current text.
            if (!shown->inherits("QQuickComboBox"))
                QCOMPARE(accessibleName.evaluate().toString(), markup);
        }
        drainEvents();
        QCOMPARE(listener.requests(), QStringList());
        QCOMPARE(QuickTestSupport::takeWarnings(), QStringList());
    }
};

QTEST_MAIN(PlainControlsTest)
#include "tst_plaincontrols.moc"
