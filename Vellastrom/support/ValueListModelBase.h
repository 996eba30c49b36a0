#pragma once

#include <QAbstractListModel>
#include <QQmlEngine>

// What every list of plain values that a view shows offers QML besides the rows: their count.
class ValueListModelBase : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return rowCount(); }

Q_SIGNALS:
    void countChanged();
};
