/*
 * Stores settings through QSettings in INI format. Every access by key passes through flatKey, and
 * keys() reverses it, so callers never see the stored spelling.
 */
#include "SettingsUserDefaults.h"

#include <QStandardPaths>

namespace {

// QSettings treats "/" and "\" as group separators; keys are kept flat so that every key reads
// back exactly as written.
QString flatKey(const QString &key)
{
    // "a/b" is stored as "a%2Fb". The percent sign is itself encoded, so a key that already
    // contains "%2F" does not come back as "/". The encoded text is plain ASCII, which makes the
    // Latin-1 conversions lossless even for keys in other scripts.
    return QString::fromLatin1(key.toUtf8().toPercentEncoding("", "/\\"));
}

QString originalKey(const QString &stored)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(stored.toLatin1()));
}

} // namespace

SettingsUserDefaults::SettingsUserDefaults(const QString &filePath)
    : m_settings(filePath, QSettings::IniFormat)
{ }

QString SettingsUserDefaults::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Vellastrom/Vellastrom.ini");
}

QVariant SettingsUserDefaults::value(const QString &key) const
{
    return m_settings.value(flatKey(key));
}

void SettingsUserDefaults::setValue(const QString &key, const QVariant &value)
{
    m_settings.setValue(flatKey(key), value);
}

void SettingsUserDefaults::remove(const QString &key)
{
    m_settings.remove(flatKey(key));
}

QStringList SettingsUserDefaults::keys() const
{
    QStringList result;
    const auto stored = m_settings.allKeys();
    for (const auto &key : stored)
        result.append(originalKey(key));
    return result;
}
