#pragma once

#include "support/RowMoves.h"
#include "support/ValueListModelBase.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <optional>
#include <type_traits>
#include <vector>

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
    // move to their new places and update when their value changed, new keys are inserted, in as
    // few steps as RowMoves finds. Views keep the delegates of the rows that stay. A key held n
    // times keeps the first n rows of it. When the steps would cost views more than rebuilding
    // the list, it is reset instead. Returns whether anything changed.
    template <typename KeyOf> bool assignByKey(QList<T> values, KeyOf keyOf)
    {
        if (values == m_values)
            return false;
        const std::vector<qsizetype> sources = keptRows(values, keyOf);
        const std::optional<QList<RowMoves::Step>> steps = RowMoves::plan(sources, m_values.size());
        const qsizetype oldCount = m_values.size();
        if (!steps) {
            beginResetModel();
            m_values = std::move(values);
            endResetModel();
        } else {
            for (const RowMoves::Step &step : *steps)
                take(step, values);
            updateChanged(sources, values);
        }
        if (m_values.size() != oldCount)
            Q_EMIT countChanged();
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
    // For each new value, the row of the old value whose key it has, or -1.
    template <typename KeyOf> std::vector<qsizetype> keptRows(const QList<T> &values, KeyOf keyOf) const
    {
        // Each key's first row not taken yet, plus one; then, by row, the next row of its key.
        QHash<std::decay_t<std::invoke_result_t<KeyOf, const T &>>, qsizetype> firstFree;
        firstFree.reserve(m_values.size());
        std::vector<qsizetype> nextOfKey(size_t(m_values.size()), -1);
        for (qsizetype row = m_values.size() - 1; row >= 0; --row) {
            qsizetype &first = firstFree[keyOf(m_values.at(row))];
            nextOfKey[size_t(row)] = first - 1;
            first = row + 1;
        }
        std::vector<qsizetype> sources(size_t(values.size()), -1);
        for (qsizetype row = 0; row < values.size(); ++row) {
            const auto found = firstFree.find(keyOf(values.at(row)));
            if (found == firstFree.end() || *found == 0)
                continue;
            sources[size_t(row)] = *found - 1;
            *found = nextOfKey[size_t(sources[size_t(row)])] + 1;
        }
        return sources;
    }

    void take(const RowMoves::Step &step, QList<T> &values)
    {
        using Kind = RowMoves::Step::Kind;
        const int first = int(step.row);
        const int last = int(step.row + step.count - 1);
        switch (step.kind) {
        case Kind::remove:
            beginRemoveRows({}, first, last);
            m_values.remove(step.row, step.count);
            endRemoveRows();
            return;
        case Kind::insert: {
            beginInsertRows({}, first, last);
            for (qsizetype row = step.other; row < step.other + step.count; ++row)
                m_values.append(std::move(values[row]));
            std::rotate(m_values.begin() + step.row, m_values.end() - step.count, m_values.end());
            endInsertRows();
            return;
        }
        case Kind::move: {
            beginMoveRows({}, first, last, {}, int(step.other));
            const auto start = m_values.begin();
            if (step.other < step.row)
                std::rotate(start + step.other, start + step.row, start + step.row + step.count);
            else
                std::rotate(start + step.row, start + step.row + step.count, start + step.other);
            endMoveRows();
            return;
        }
        }
    }

    // The kept rows whose value changed, each run of them told in one signal.
    void updateChanged(const std::vector<qsizetype> &sources, QList<T> &values)
    {
        qsizetype runStart = -1;
        for (qsizetype row = 0; row <= values.size(); ++row) {
            const bool changed
                = row < values.size() && sources[size_t(row)] >= 0 && !(m_values.at(row) == values.at(row));
            if (changed) {
                m_values[row] = std::move(values[row]);
                if (runStart < 0)
                    runStart = row;
                continue;
            }
            if (runStart >= 0)
                Q_EMIT dataChanged(index(int(runStart)), index(int(row - 1)));
            runStart = -1;
        }
    }

    QList<T> m_values;
};
