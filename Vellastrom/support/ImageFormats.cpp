/*
 * Queries Qt's image formats in its global thread pool, discarding the list.
 */
#include "support/ImageFormats.h"

#include <QImageReader>
#include <QThreadPool>

void findImageFormatsOnWorker()
{
    QThreadPool::globalInstance()->start([] { QImageReader::supportedImageFormats(); });
}
