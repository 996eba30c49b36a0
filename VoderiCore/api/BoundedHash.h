#pragma once

#include <QHash>
#include <QList>
#include <QString>

// A hash of at most `capacity` keys: a new key beyond it makes the hash forget its oldest key. It
// bounds what a peer can make the client remember.
template <typename Value> class BoundedHash
{
public:
    explicit BoundedHash(qsizetype capacity)
        : m_capacity(capacity)
    { }

    qsizetype size() const { return m_values.size(); }
    bool contains(const QString &key) const { return m_values.contains(key); }
    // The value under the key, or null.
    const Value *find(const QString &key) const
    {
        const auto found = m_values.constFind(key);
        return found == m_values.cend() ? nullptr : &*found;
    }

    void insert(const QString &key, Value value)
    {
        if (!m_values.contains(key)) {
            if (m_order.size() == m_capacity)
                m_values.remove(m_order.takeFirst());
            m_order.append(key);
        }
        m_values.insert(key, std::move(value));
    }

    void remove(const QString &key)
    {
        if (m_values.remove(key))
            m_order.removeOne(key);
    }

    void clear()
    {
        m_values.clear();
        m_order.clear();
    }

private:
    qsizetype m_capacity;
    QHash<QString, Value> m_values;
    // Keys, oldest first.
    QList<QString> m_order;
};
