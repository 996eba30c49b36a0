#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QMetaObject>

// The connections a view model makes to the models it follows, dropped together when it follows
// others.

// Disconnects every connection and empties the list.
void disconnectAll(QList<QMetaObject::Connection> &connections);

// Calls `changed` in `context` on every change of the list: its rows inserted, removed or moved,
// their data changed, or the whole list reset.
template <typename Slot>
QList<QMetaObject::Connection> connectToChanges(const QAbstractItemModel *list, const QObject *context, Slot changed)
{
    return {
        QObject::connect(list, &QAbstractItemModel::dataChanged, context, changed),
        QObject::connect(list, &QAbstractItemModel::rowsInserted, context, changed),
        QObject::connect(list, &QAbstractItemModel::rowsRemoved, context, changed),
        QObject::connect(list, &QAbstractItemModel::rowsMoved, context, changed),
        QObject::connect(list, &QAbstractItemModel::modelReset, context, changed),
    };
}
