#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// A command's shortcut as a menu shows it beside the command ("Ctrl+N"), in the desktop's words.
// The shortcut is what an Action holds: a sequence in text ("Ctrl+,") or a standard key.
class ShortcutText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QString of(const QVariant &shortcut);
};
