/*
 * Finds headers by name whatever their case, and splits the path into decoded segments.
 */
#include "HttpRequest.h"

QByteArray HttpRequest::header(QByteArrayView name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return {};
}

bool HttpRequest::hasHeader(QByteArrayView name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QStringList HttpRequest::pathSegments() const
{
    QStringList segments;
    // Split before decoding, so that an encoded slash stays inside its segment; leading, trailing
    // and doubled slashes add no segments.
    for (const QByteArray &raw : path.split('/')) {
        if (!raw.isEmpty())
            segments.append(QString::fromUtf8(QByteArray::fromPercentEncoding(raw)));
    }
    return segments;
}
