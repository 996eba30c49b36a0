#pragma once

#include "support/ValueListModelBase.h"

#include <QList>
#include <QSet>

#include <type_traits>

// A list of plain values shown to QML. The owning model changes it only through these calls,
// which tell the views exactly what changed: an assignment of an equal list tells nothing, one
// of the same length updates the changed rows, any other one resets the list; in-place edits
// always notify. Subclasses name the roles and read a value's role data.
template <typename T> class ValueListModel : public ValueListModelBase
{
public:
    using ValueListModelBase::ValueListModelBase;

    const QList<T> &values() const { return m_values; }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_values.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        return roleData(m_values.at(index.row()), role);
    }

    // Returns whether anything changed.
    bool assign(QList<T> values)
    {
        if (values == m_values)
            return false;
        if (values.size() == m_values.size()) {
            for (qsizetype row = 0; row < values.size(); ++row) {
                if (!(values[row] == m_values[row]))
                    replace(row, std::move(values[row]));
            }
            return true;
        }
        const qsizetype oldCount = m_values.size();
        beginResetModel();
        m_values = std::move(values);
        endResetModel();
        if (m_values.size() != oldCount)
            Q_EMIT countChanged();
        return true;
    }

    // As assign(), but a row follows its value's key: rows whose key went are removed, the others
    // move to their new places and update when their value changed, new keys are inserted. Views
    // keep the delegates of the rows that stay. Returns whether anything changed.
    template <typename KeyOf> bool assignByKey(QList<T> values, KeyOf keyOf)
    {
        if (values == m_values)
            return false;
        QSet<std::decay_t<std::invoke_result_t<KeyOf, const T &>>> keys;
        keys.reserve(values.size());
        for (const T &value : values)
            keys.insert(keyOf(value));
        removeIf([&](const T &value) { return !keys.contains(keyOf(value)); });
        // Rows before `row` are done; every row after it still waits for its place.
        for (qsizetype row = 0; row < values.size(); ++row) {
            const auto key = keyOf(values.at(row));
            qsizetype from = row;
            while (from < m_values.size() && !(keyOf(m_values.at(from)) == key))
                ++from;
            if (from == m_values.size()) {
                insert(row, std::move(values[row]));
                continue;
            }
            move(from, row);
            if (!(m_values.at(row) == values.at(row)))
                replace(row, std::move(values[row]));
        }
        // Left over when the old list held a key twice.
        while (m_values.size() > values.size())
            remove(m_values.size() - 1);
        return true;
    }

    void insert(qsizetype row, T value)
    {
        beginInsertRows({}, int(row), int(row));
        m_values.insert(row, std::move(value));
        endInsertRows();
        Q_EMIT countChanged();
    }

    void append(T value) { insert(m_values.size(), std::move(value)); }

    void replace(qsizetype row, T value)
    {
        m_values[row] = std::move(value);
        const QModelIndex changed = index(int(row));
        Q_EMIT dataChanged(changed, changed);
    }

    // Moves the value at `from` to the row `to`, the others shifting.
    void move(qsizetype from, qsizetype to)
    {
        if (from == to)
            return;
        // The destination counts rows before the move: one further when moving down.
        beginMoveRows({}, int(from), int(from), {}, int(to > from ? to + 1 : to));
        m_values.move(from, to);
        endMoveRows();
    }

    void remove(qsizetype row)
    {
        beginRemoveRows({}, int(row), int(row));
        m_values.removeAt(row);
        endRemoveRows();
        Q_EMIT countChanged();
    }

    // Removes every value that matches; returns how many went.
    template <typename Predicate> qsizetype removeIf(Predicate matches)
    {
        qsizetype removed = 0;
        for (qsizetype row = m_values.size() - 1; row >= 0; --row) {
            if (!matches(m_values.at(row)))
                continue;
            beginRemoveRows({}, int(row), int(row));
            m_values.removeAt(row);
            endRemoveRows();
            ++removed;
        }
        if (removed > 0)
            Q_EMIT countChanged();
        return removed;
    }

protected:
    virtual QVariant roleData(const T &value, int role) const = 0;

private:
    QList<T> m_values;
};
