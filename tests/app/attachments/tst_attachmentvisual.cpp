// The thumbnail of an attachment in the frames its chip and tiles give it: a text's start breaks
// its lines between words, as the preview sheet does.
#include "QuickTestSupport.h"
#include "RunTask.h"
#include "attachments/AttachmentValue.h"

#include <QFontMetricsF>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

class AttachmentVisualTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(u"Fusion"_s); }

    void init()
    {
        QuickTestSupport::takeWarnings();
        QuickTestSupport::failOnAnyWarning();
    }

    // Words a little longer than half a line: breaks between words put one whole word on each
    // line, so the widest line is one word wide; breaks inside words would fill every line.
    void aTextBreaksBetweenWords_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::newRow("composer chip") << QSize(112, 76);
        QTest::newRow("message tile") << QSize(240, 90);
        QTest::newRow("tall message tile") << QSize(240, 170);
    }

    void aTextBreaksBetweenWords()
    {
        QFETCH(QSize, frame);
        QQmlEngine engine;
        QuickTestSupport::prepareEngine(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Vellastrom\n"
                          "ApplicationWindow { width: 300; height: 200; visible: true\n"
                          "  AttachmentVisual { objectName: \"visual\" } }",
            QUrl(u"qrc:/tst_attachmentvisual.qml"_s));
        std::unique_ptr<QObject> window(component.create());
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(qobject_cast<QQuickWindow *>(window.get())));
        QQuickItem *visual = QuickTestSupport::findItem(u"visual"_s);
        visual->setSize(frame);
        QQuickItem *text = nullptr;
        for (QQuickItem *child : visual->childItems()) {
            if (child->inherits("QQuickText"))
                text = child;
        }
        QVERIFY(text);

        const QFontMetricsF metrics(text->property("font").value<QFont>());
        const qreal character = metrics.horizontalAdvance(u'x');
        const QString word(int(text->width() / character) - 2, u'w');
        // As many words as lines show, less one, so that no line is elided.
        const int lines = int(text->height() / metrics.lineSpacing());
        QVERIFY(lines >= 3);
        AttachmentValue value;
        value.attachment.id = u"a1"_s;
        value.attachment.name = u"notes.txt"_s;
        value.attachment.mimeType = u"text/plain"_s;
        value.bytes = QStringList(lines - 1, word).join(u' ').toUtf8();
        visual->setProperty("attachment", QVariant::fromValue(value));
        QVERIFY(spinUntil([&] { return text->isVisible() && text->property("lineCount").toInt() > 1; }));
        QVERIFY(!text->property("truncated").toBool());
        const qreal widest = text->property("contentWidth").toReal();
        QVERIFY2(qAbs(widest - metrics.horizontalAdvance(word)) < character / 2,
            qPrintable(u"%1 wide, a word %2"_s.arg(widest).arg(metrics.horizontalAdvance(word))));
        QCOMPARE(QuickTestSupport::takeWarnings(), QStringList());
    }
};

QTEST_MAIN(AttachmentVisualTest)
#include "tst_attachmentvisual.moc"
