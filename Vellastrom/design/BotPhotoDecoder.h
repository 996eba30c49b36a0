#pragma once

#include "design/BotIconPhoto.h"

#include <QByteArray>
#include <QObject>
#include <QSize>

#include <optional>

// Decodes the picture of a photo-style bot icon off the GUI thread, straight to the pixels it is
// drawn on (cropped to cover them), so drawing only copies it. A new size keeps the last picture
// until the new one is ready; new data starts over.
class BotPhotoDecoder : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    const BotIconPhoto &photo() const { return m_photo; }
    void decode(const std::optional<QByteArray> &data, QSize pixels);

    // Decodes the data to exactly these pixels (see PictureReader); a null image when it is not a
    // picture or too large to read.
    static QImage decodeCovering(QByteArray data, QSize pixels);

Q_SIGNALS:
    void photoChanged();

private:
    void setPhoto(BotIconPhoto photo);

    struct Request
    {
        QByteArray data;
        QSize pixels;
        friend bool operator==(const Request &, const Request &) = default;
    };
    std::optional<Request> m_request;
    quint64 m_generation = 0;
    BotIconPhoto m_photo;
};
