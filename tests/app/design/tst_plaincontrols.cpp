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

    void showsTheTextAsItIs_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("label") << u"PlainLabel { objectName: \"control\"; plainText: root.markup }"_s;
        QTest::newRow("secondary label") << u"SecondaryLabel { objectName: \"control\"; plainText: root.markup }"_s;
        QTest::newRow("tool button") << u"PlainToolButton { objectName: \"control\"; plainText: root.markup;"
                                        u" icon.source: DesignPalette.symbolSource(\"bird\", \"black\") }"_s;
        QTest::newRow("button") << u"PlainButton { objectName: \"control\"; plainText: root.markup }"_s;
        QTest::newRow("menu item") << u"Menu { Component.onCompleted: open()\n"
                                      u"  PlainMenuItem { objectName: \"control\"; plainText: root.markup;"
                                      u" icon.source: DesignPalette.symbolSource(\"bird\", \"black\") } }"_s;
        QTest::newRow("combo box of texts")
            << u"PlainComboBox { objectName: \"control\"; model: [root.markup, \"Q&A\"];"
               u" Component.onCompleted: popup.open() }"_s;
        QTest::newRow("combo box of objects")
            << u"PlainComboBox { objectName: \"control\"; textRole: \"name\"; model: [{ name: root.markup }];"
               u" Component.onCompleted: popup.open() }"_s;
        QTest::newRow("dialog header")
            << u"Dialog { objectName: \"dialog\"; Component.onCompleted: open()\n"
               u"  header: PlainDialogHeader { objectName: \"control\"; plainText: root.markup }"
               u"  standardButtons: Dialog.Ok }"_s;
        QTest::newRow("tool tip")
            << u"PlainToolTip { objectName: \"control\"; visible: true; plainText: root.markup }"_s;
    }

    void showsTheTextAsItIs()
    {
        QFETCH(QString, control);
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
            // Popups and tool tips show a little later, the later the busier the machine.
            QStringList texts;
            spinUntil([&] {
                texts.clear();
                collectTexts(quickWindow->contentItem(), texts);
                return texts.contains(isolatedText(markup));
            });

            QCOMPARE(QuickTestSupport::richTextItems(), QStringList());
            QVERIFY2(texts.contains(isolatedText(markup)), qPrintable(texts.join(u'\n').left(500)));

            QObject *shown = QuickTestSupport::findObject(u"control"_s);
            QVERIFY(shown);
            // A popup (the tool tip) is no item: its content is what a screen reader reads.
            QObject *named
                = qobject_cast<QQuickItem *>(shown) ? shown : shown->property("contentItem").value<QObject *>();
            QVERIFY(named);
            QQmlExpression accessibleName(qmlContext(named), named, u"Accessible.name"_s);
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
