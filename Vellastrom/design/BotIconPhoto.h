#pragma once

#include <QImage>

// The picture of a photo-style bot icon as far as it is decoded.
struct BotIconPhoto
{
    enum class State {
        // No picture data, or data that is not a picture.
        unreadable,
        decoding,
        decoded,
    };

    State state = State::unreadable;
    // When decoded: already scaled to (about) the pixels it is drawn on.
    QImage image;
};
