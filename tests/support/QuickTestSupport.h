#pragma once

#include <QList>
#include <QObject>
#include <QQmlError>
#include <QString>

class QQmlEngine;
class QQuickItem;

// What GUI tests need of the application's QML: the module loaded into an engine as the
// application loads it, warnings collected (a test fails on any), objects found by objectName
// across every window and popup, and clicks at an item's centre.
namespace QuickTestSupport {

// Imports the Vellastrom module (and its singletons), the symbol icons and Qt's own dialogs in the
// style set into the engine; the engine's warnings are collected from now on.
void prepareEngine(QQmlEngine &engine);

// Every QML warning since the engine was prepared (or since the last call), as text.
QStringList takeWarnings();

// Fails on every warning printed during the test, QML's included, but for QtWebEngine's own
// notices on importing its module. Call from init().
void failOnAnyWarning();

// The first object with that objectName under any top-level window, its popups included.
QObject *findObject(const QString &objectName);
QQuickItem *findItem(const QString &objectName);

// Whether the item and all its ancestors are visible.
bool isShown(const QQuickItem *item);
// Whether an item of that objectName exists and is shown.
bool isShown(const QString &objectName);

// Clicks the item's centre with the left button, once its window has laid it out.
void click(QQuickItem *item);
// Clicks the text field of that objectName and types the text into its window, key by key.
void typeInto(const QString &objectName, const QString &text);

} // namespace QuickTestSupport
