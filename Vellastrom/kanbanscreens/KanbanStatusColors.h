#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// KanbanStatusColors.color(status, dark, secondary) in QML: the colour of a task status (see
// KanbanStatus::color).
class KanbanStatusColors : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QColor color(const QString &status, bool dark, const QColor &secondary) const;
};
