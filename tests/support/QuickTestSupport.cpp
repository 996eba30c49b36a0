#include "QuickTestSupport.h"

#include "design/FileDialogs.h"
#include "design/SymbolImageProvider.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(VellastromPlugin)

using namespace Qt::StringLiterals;

namespace {

QStringList &collectedWarnings()
{
    static QStringList warnings;
    return warnings;
}

QObject *findIn(QObject *object, const QString &objectName)
{
    if (object->objectName() == objectName)
        return object;
    // What a web view holds is the web engine's own, built without the type information the
    // sanitizers check calls against; none of it is ours to find.
    if (object->inherits("QQuickWebEngineView"))
        return nullptr;
    for (QObject *child : object->children()) {
        if (QObject *found = findIn(child, objectName))
            return found;
    }
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        for (QQuickItem *child : item->childItems()) {
            if (child->parent() != object) {
                if (QObject *found = findIn(child, objectName))
                    return found;
            }
        }
    }
    return nullptr;
}

} // namespace

namespace QuickTestSupport {

void prepareEngine(QQmlEngine &engine)
{
    engine.addImportPath(u"qrc:/"_s);
    SymbolImageProvider::installInto(engine);
    FileDialogs::installInto(engine);
    QObject::connect(&engine, &QQmlEngine::warnings, &engine, [](const QList<QQmlError> &warnings) {
        for (const QQmlError &warning : warnings)
            collectedWarnings().append(warning.toString());
    });
}

QStringList takeWarnings()
{
    return std::exchange(collectedWarnings(), {});
}

void failOnAnyWarning()
{
    // QtWebEngine's QML module registers a few value types that Qt 6.4 itself warns about on first
    // import; those notices are Qt's, not the application's.
    QTest::failOnWarning(
        QRegularExpression(u"^(?!QWebEngine\\w+ is neither a QObject, nor default- and copy-constructible).*"_s));
}

QObject *findObject(const QString &objectName)
{
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (window->objectName() == objectName)
            return window;
        if (auto *quickWindow = qobject_cast<QQuickWindow *>(window)) {
            if (QObject *found = findIn(quickWindow->contentItem(), objectName))
                return found;
        }
        if (QObject *found = findIn(window, objectName))
            return found;
    }
    return nullptr;
}

QQuickItem *findItem(const QString &objectName)
{
    return qobject_cast<QQuickItem *>(findObject(objectName));
}

bool isShown(const QQuickItem *item)
{
    for (; item; item = item->parentItem()) {
        if (!item->isVisible())
            return false;
    }
    return true;
}

bool isShown(const QString &objectName)
{
    const QQuickItem *item = findItem(objectName);
    return item && isShown(item);
}

void click(QQuickItem *item)
{
    QVERIFY(item);
    QVERIFY(item->window());
    // An item just shown may not have been placed yet: its layout places it when the window next
    // polishes, and a click before that lands where the item is not.
    QQuickTest::qWaitForPolish(item->window());
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void typeInto(const QString &objectName, const QString &text)
{
    QQuickItem *field = findItem(objectName);
    QVERIFY2(field, qPrintable(objectName));
    click(field);
    for (const QChar character : text)
        QTest::keyClick(field->window(), character.toLatin1());
}

} // namespace QuickTestSupport
