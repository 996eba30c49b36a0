#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

// Writes one compact JSON object straight into a buffer, members in the order they are written.
// Keys are plain ASCII names given by the caller; values are escaped.
class JsonObjectWriter
{
public:
    explicit JsonObjectWriter(QByteArray &out);

    void string(QByteArrayView key, const QString &value);
    // Leaves the key out when there is no value.
    void string(QByteArrayView key, const std::optional<QString> &value);
    void boolean(QByteArrayView key, bool value);
    void integer(QByteArrayView key, qint64 value);
    void strings(QByteArrayView key, const QStringList &values);
    // An array of values that write themselves with writeJson(QByteArray &).
    template <typename T> void array(QByteArrayView key, const QList<T> &values)
    {
        this->key(key);
        m_out += '[';
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0)
                m_out += ',';
            values[i].writeJson(m_out);
        }
        m_out += ']';
    }
    void end();

private:
    void key(QByteArrayView key);

    QByteArray &m_out;
    bool m_first = true;
};
