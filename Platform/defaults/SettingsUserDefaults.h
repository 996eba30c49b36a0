#pragma once

#include "UserDefaults.h"

#include <QSettings>

// UserDefaults kept in an INI file (the standard one lives under the XDG config folder).
class SettingsUserDefaults : public UserDefaults
{
public:
    explicit SettingsUserDefaults(const QString &filePath);

    // ~/.config/Vellastrom/Vellastrom.ini, or the same under $XDG_CONFIG_HOME.
    static QString standardFilePath();

    QVariant value(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;
    QStringList keys() const override;

private:
    mutable QSettings m_settings;
};
