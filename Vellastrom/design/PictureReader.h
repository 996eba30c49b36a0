#pragma once

#include <QByteArray>
#include <QImage>

// Reads a picture (JPEG, PNG, … as the image readers know) on the calling thread, which is never
// the GUI thread, at no more pixels than it is shown with: a large picture is read at a reduced size
// where the format can (JPEG decodes at down to an eighth of its side). What its decoding holds in
// memory is counted from its header before anything is decoded (see PictureDecoding); a picture
// whose decoding would take more than the budget at the size asked is read smaller, down to a
// thumbnail's size, and one that would take more even then is not read at all. Decodings running
// at once share the budget (see DecodingMemory).
namespace PictureReader {

// No reading comes out smaller than this on its measured side, unless it was asked smaller.
inline constexpr int smallestSide = 480;

struct Picture
{
    // Upright; null when the bytes are no picture or it is too large.
    QImage image;
    // The bytes are a picture, but decoding it would take more memory than any view deserves.
    bool tooLarge = false;
};

// The picture read so that it still covers a square of `side` pixels
// (Qt::KeepAspectRatioByExpanding) or fits into it (Qt::KeepAspectRatio); smaller pictures keep
// their size.
Picture read(QByteArray data, int side, Qt::AspectRatioMode mode);

} // namespace PictureReader
