#include "design/FileDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

QHash<FileDialogs::Place, QUrl> &chosenFolders()
{
    static QHash<FileDialogs::Place, QUrl> folders;
    return folders;
}

QString allFiles()
{
    return QCoreApplication::translate("FileDialogs", "All files") + u" (*)"_s;
}

} // namespace

QStringList FileDialogs::imageFilters()
{
    // Image plugins name their formats by these extensions; rarer formats the build may read
    // would make the filter a wall of patterns.
    static const QList<QByteArray> offered{"png", "jpg", "jpeg", "gif", "webp", "heic", "heif", "bmp", "tif", "tiff"};
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    QStringList patterns;
    for (const QByteArray &extension : offered) {
        if (readable.contains(extension))
            patterns.append(u"*."_s + QString::fromLatin1(extension));
    }
    return {QCoreApplication::translate("FileDialogs", "Images") + u" ("_s + patterns.join(u' ') + u')'};
}

QStringList FileDialogs::imageOrAnyFilters()
{
    return imageFilters() << allFiles();
}

QStringList FileDialogs::anyFilters()
{
    return {allFiles()};
}

QUrl FileDialogs::folder(Place place)
{
    const QUrl chosen = chosenFolders().value(place);
    if (chosen.isValid() && QFileInfo(chosen.toLocalFile()).isDir())
        return chosen;
    const auto location
        = place == Place::Pictures ? QStandardPaths::PicturesLocation : QStandardPaths::DocumentsLocation;
    const QString standard = QStandardPaths::writableLocation(location);
    // A folder the desktop names but that was never made: the home folder instead.
    return QUrl::fromLocalFile(QFileInfo(standard).isDir() ? standard : QDir::homePath());
}

void FileDialogs::remember(Place place, const QUrl &chosenFile)
{
    if (chosenFile.isLocalFile())
        chosenFolders().insert(place, QUrl::fromLocalFile(QFileInfo(chosenFile.toLocalFile()).absolutePath()));
}

QString FileDialogs::unavailable(QQmlEngine *engine, const QString &type)
{
    if (!engine)
        return {};
    // Qt makes its own dialog from this file of QtQuick.Dialogs' implementation (the style's
    // variant of it), which importing QtQuick.Dialogs brings along; compiling it resolves every
    // import it makes. A native dialog, where the desktop has one, needs none of them, but Qt
    // gives no public way to ask whether it has.
    const QQmlComponent component(
        engine, QUrl(u"qrc:/qt-project.org/imports/QtQuick/Dialogs/quickimpl/qml/%1.qml"_s.arg(type)));
    if (!component.isError())
        return {};
    const QList<QQmlError> errors = component.errors();
    return QCoreApplication::translate("FileDialogs", "The dialog could not be opened: %1")
        .arg(errors.constLast().description());
}
