#pragma once

#include "UserDefaults.h"

#include <QHash>

// UserDefaults that live only in memory, for tests and previews.
class MemoryUserDefaults : public UserDefaults
{
public:
    QVariant value(const QString &key) const override { return m_values.value(key); }
    void setValue(const QString &key, const QVariant &value) override { m_values.insert(key, value); }
    void remove(const QString &key) override { m_values.remove(key); }
    QStringList keys() const override { return m_values.keys(); }

private:
    QHash<QString, QVariant> m_values;
};
