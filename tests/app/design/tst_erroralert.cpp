// The shared error alert: up while its text is present, even empty, and cleared by "OK".
#include "QuickTestSupport.h"
#include "RunTask.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

// Drives an error alert in a small QML window through the property it watches. Before each test or
// data row, init() builds a new engine and window whose owner object has a null error; the test
// then sets or clears that error from C++ and waits for the alert to follow. cleanup() tears both
// down and requires that no warnings were collected, so a QML warning fails a test whose own
// checks passed.
class ErrorAlertTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QObject> m_window;
    // Not owned here: it belongs to the QML window, so it is valid only between init() and the
    // reset of m_window in cleanup().
    QObject *m_owner = nullptr;

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(u"Fusion"_s); }

    void init()
    {
        QuickTestSupport::failOnAnyWarning();
        m_engine = std::make_unique<QQmlEngine>();
        QuickTestSupport::prepareEngine(*m_engine);
        QQmlComponent component(m_engine.get());
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Vellastrom
            ApplicationWindow {
                width: 500; height: 400; visible: true
                property QtObject owner: QtObject { property var error: null }
                ErrorAlert { objectName: "alert"; target: owner; property: "error" }
            }
        )"_ba,
            QUrl(u"qrc:/tst_erroralert.qml"_s));
        m_window.reset(component.create());
        QVERIFY2(m_window, qPrintable(component.errorString()));
        m_owner = m_window->property("owner").value<QObject *>();
    }

    void cleanup()
    {
        // The window goes before the engine, because objects created from QML must not outlive the
        // engine they run in.
        m_window.reset();
        m_engine.reset();
        QCOMPARE(QuickTestSupport::takeWarnings(), QStringList());
    }

    void showsTheTextAndClearsItWithOK_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("message") << u"The server is not reachable."_s;
        // An empty string is still a present error, unlike null, so the alert has to open for it.
        QTest::newRow("empty message") << QString(u""_s);
    }

    void showsTheTextAndClearsItWithOK()
    {
        QFETCH(QString, message);
        QObject *alert = m_window->findChild<QObject *>(u"alert"_s);
        QVERIFY(alert);
        QVERIFY(!alert->property("opened").toBool());

        m_owner->setProperty("error", message);
        QVERIFY(spinUntil([&] { return alert->property("opened").toBool(); }));
        QCOMPARE(alert->property("title").toString(), u"Couldn’t complete the request"_s);
        QCOMPARE(QuickTestSupport::findObject(u"alert.message"_s)->property("plainText").toString(), message);

        QuickTestSupport::click(QuickTestSupport::findItem(u"alert.ok"_s));
        // Waits on visible, not opened, since a popup stays visible until its closing transition
        // is over.
        QVERIFY(spinUntil([&] { return !alert->property("visible").toBool(); }));
        // A QML null may reach C++ as a null variant or an invalid one; both mean that the error
        // is cleared.
        const QVariant cleared = m_owner->property("error");
        QVERIFY(cleared.isNull() || !cleared.isValid());

        // The same failure again is shown again.
        m_owner->setProperty("error", message);
        QVERIFY(spinUntil([&] { return alert->property("opened").toBool(); }));
    }

    void closesWhenTheOwnerClearsTheText()
    {
        QObject *alert = m_window->findChild<QObject *>(u"alert"_s);
        m_owner->setProperty("error", u"Gone."_s);
        QVERIFY(spinUntil([&] { return alert->property("opened").toBool(); }));
        // A variant holding nullptr arrives in QML as null, the value the property starts with.
        m_owner->setProperty("error", QVariant::fromValue(nullptr));
        QVERIFY(spinUntil([&] { return !alert->property("visible").toBool(); }));
    }
};

QTEST_MAIN(ErrorAlertTest)
#include "tst_erroralert.moc"
