#pragma once

#include <QByteArray>
#include <QImage>

// Reads a picture (JPEG, PNG, … as the image readers know) on the calling thread, which is never
// the GUI thread, at no more pixels than it is shown with: a large picture is read at a reduced size
// where the format can (JPEG decodes at down to an eighth of its side), and one whose decoding would
// still take more memory than any view deserves, judged by the size its header gives, is not read
// at all.
namespace PictureReader {

// The most pixels a picture may need while it is read (64 MB of colour).
inline constexpr qint64 maxReadPixels = 16'000'000;

// The picture, upright, read so that it still covers a square of `side` pixels
// (Qt::KeepAspectRatioByExpanding) or fits into it (Qt::KeepAspectRatio); smaller pictures keep
// their size. A null image when the bytes are no picture or too large to read.
QImage read(QByteArray data, int side, Qt::AspectRatioMode mode);

} // namespace PictureReader
