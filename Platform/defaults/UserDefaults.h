#pragma once

#include <QStringList>
#include <QVariant>

// The application's small persistent settings, by key. Keys are used exactly as given.
class UserDefaults
{
public:
    virtual ~UserDefaults() = default;

    // An invalid QVariant when the key holds nothing.
    virtual QVariant value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    virtual void remove(const QString &key) = 0;
    virtual QStringList keys() const = 0;

    bool contains(const QString &key) const { return value(key).isValid(); }
};
