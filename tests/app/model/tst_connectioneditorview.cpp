/*
 * Loads QML views from the module's resources into a real window and drives them with synthetic
 * mouse and key events, finding the controls by object name. ViewHost owns the engine, the window
 * and the root object; the tests watch the view's signals with spies and, for the form, also the
 * application model behind it. Outcomes may arrive later than the click that causes them, so the
 * tests run the event loop until a signal or property shows them.
 */
#include "AppFixture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

// A statically linked QML plugin has to be imported by name, or the linker may drop it and the
// module's types are not found.
Q_IMPORT_QML_PLUGIN(VellastromPlugin)

using namespace Qt::StringLiterals;

namespace {

// Loads a QML file of the module into a window; a QML warning fails the test.
class ViewHost
{
public:
    ViewHost(const QString &file, const QVariantMap &properties)
    {
        m_engine.addImportPath(u"qrc:/"_s);
        // Connected before the component is created, so that warnings during loading count too.
        QObject::connect(&m_engine, &QQmlEngine::warnings, [](const QList<QQmlError> &warnings) {
            for (const QQmlError &warning : warnings)
                QTest::qFail(qPrintable(warning.toString()), __FILE__, __LINE__);
        });
        QQmlComponent component(&m_engine, QUrl(u"qrc:/Vellastrom/model/"_s + file));
        m_root.reset(component.createWithInitialProperties(properties));
        // qFail() records the failure but does not leave the constructor. The code below therefore
        // copes with a null root, and the tests check root() before they go on.
        if (!m_root)
            QTest::qFail(qPrintable(component.errorString()), __FILE__, __LINE__);
        m_window.resize(480, 640);
        // An item fills the window. A root that is no item, such as a dialog, cannot be a child
        // item; it gets the content item as its owner and through its "parent" property.
        if (auto *item = qobject_cast<QQuickItem *>(m_root.get())) {
            item->setParentItem(m_window.contentItem());
            item->setSize(m_window.size());
        } else if (m_root) {
            m_root->setParent(m_window.contentItem());
            m_root->setProperty("parent", QVariant::fromValue(m_window.contentItem()));
        }
        m_window.show();
    }

    QObject *root() const { return m_root.get(); }
    QQuickWindow &window() { return m_window; }

    // Searches the root's own children first, then the window's content. Gives null when neither
    // has the name, and needs a root that loaded.
    QQuickItem *item(const QString &objectName) const
    {
        if (auto *found = m_root->findChild<QQuickItem *>(objectName))
            return found;
        return m_window.contentItem()->findChild<QQuickItem *>(objectName);
    }

    void click(QQuickItem *item)
    {
        // Scene coordinates are the window's. An unscaled item of 100 by 40 at (10, 20) is clicked
        // at (60, 40).
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&m_window, Qt::LeftButton, {}, centre.toPoint());
    }

    void type(const QString &objectName, const QString &text)
    {
        QQuickItem *field = item(objectName);
        // Key events go to the window, which hands them to the item with active focus. Only
        // Latin-1 text can be typed this way.
        field->forceActiveFocus();
        for (const QChar character : text)
            QTest::keyClick(&m_window, character.toLatin1());
    }

private:
    // Members are destroyed in reverse: the root leaves its parent before the window goes, which
    // would otherwise delete it a second time, and the engine outlasts both.
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QObject> m_root;
};

} // namespace

// The connection editor's form and the removal confirmation in QML, driven like a user would.
class ConnectionEditorViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest drops this setting after each test function, so it is made anew before each.
    void init() { QTest::failOnWarning(QRegularExpression(u".*"_s)); }
    void cleanup() { QTest::qWait(50); }
    void signInThroughTheForm();
    void removalConfirmation();
};

void ConnectionEditorViewTest::signInThroughTheForm()
{
    // Declared before the host, so the view is gone before the model it uses.
    AppFixture fixture;
    fixture.start();
    ViewHost host(u"ConnectionEditorView.qml"_s, {{u"appModel"_s, QVariant::fromValue(fixture.model.get())}});
    QVERIFY(host.root());
    // The signal is declared in QML and has no C++ member to point to, hence the string form.
    QSignalSpy closed(host.root(), SIGNAL(closeRequested()));
    QQuickItem *signIn = host.item(u"connection.signIn"_s);
    QVERIFY(signIn && !signIn->isEnabled());
    QVERIFY(host.item(u"connection.username"_s)->isVisible());
    QVERIFY(!host.item(u"connection.token"_s)->isVisible());

    host.type(u"connection.name"_s, u" Sim "_s);
    host.type(u"connection.url"_s, fixture.sim.sim->baseUrl().toString());
    host.type(u"connection.username"_s, QString::fromLatin1(SimFixture::username));
    host.type(u"connection.password"_s, QString::fromLatin1(SimFixture::password));
    QVERIFY(signIn->isEnabled());
    host.click(signIn);
    QVERIFY(spinUntil([&] { return closed.count() == 1; }));
    QCOMPARE(fixture.model->connections().size(), 1);
    QCOMPARE(fixture.model->connections().first().name, u"Sim"_s);
    QVERIFY(fixture.model->currentServer());
}

void ConnectionEditorViewTest::removalConfirmation()
{
    ViewHost host(u"RemoveConnectionConfirmation.qml"_s, {});
    QObject *dialog = host.root();
    QVERIFY(dialog);
    QSignalSpy removed(dialog, SIGNAL(remove(QString)));
    const QVariantMap target{{u"connectionID"_s, u"A1"_s}, {u"name"_s, u"Home"_s}};

    dialog->setProperty("target", target);
    QVERIFY(dialog->property("visible").toBool());
    QMetaObject::invokeMethod(dialog, "reject");
    // The target has to be cleared before the same one is set again below, which then counts as a
    // change and opens the dialog anew.
    QVERIFY(spinUntil([&] { return dialog->property("target").isNull(); }));
    QCOMPARE(removed.count(), 0);

    dialog->setProperty("target", target);
    QVERIFY(
        spinUntil([&] { return host.item(u"connection.remove"_s) && host.item(u"connection.remove"_s)->isVisible(); }));
    host.click(host.item(u"connection.remove"_s));
    QVERIFY(spinUntil([&] { return removed.count() == 1; }));
    QCOMPARE(removed.first().first().toString(), u"A1"_s);
    QVERIFY(dialog->property("target").isNull());
}

QTEST_MAIN(ConnectionEditorViewTest)
#include "tst_connectioneditorview.moc"
