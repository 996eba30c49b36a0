#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Base of every error the system throws. message() is the user-facing text; what() is the
// same text in UTF-8 for the standard library.
class Error : public std::exception
{
public:
    explicit Error(QString message);

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
