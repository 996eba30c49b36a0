#include "design/FileDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlFileSelector>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickStyle>
#include <QStandardPaths>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

QHash<FileDialogs::Place, QUrl> &chosenFolders()
{
    static QHash<FileDialogs::Place, QUrl> folders;
    return folders;
}

// "Images (*.png *.jpg)" shows as "Images".
void showFilterNameIn(QQuickItem *box)
{
    box->setProperty("displayText", box->property("currentText").toString().section(u" ("_s, 0, 0));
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

void FileDialogs::installInto(QQmlEngine &engine)
{
    // QtQuick.Dialogs keeps a variant of its dialogs for each style under "+<style>"; without the
    // selector it takes the basic one, whose current row is white on a pale tint.
    if (QQuickStyle::name().isEmpty())
        return;
    auto *selector = new QQmlFileSelector(&engine, &engine);
    selector->setExtraSelectors({QQuickStyle::name()});
}

void FileDialogs::showFilterNames(QObject *dialog)
{
    // The dialog's own window holds the shown dialog Qt made for it; one dialog at most is open.
    auto *window = dialog ? dialog->property("parentWindow").value<QWindow *>() : nullptr;
    if (!window)
        return;
    for (QObject *shown : window->children()) {
        if (!shown->inherits("QQuickFileDialogImpl") || !shown->property("visible").toBool())
            continue;
        auto *footer = shown->property("footer").value<QQuickItem *>();
        if (!footer)
            continue;
        for (QQuickItem *box : footer->findChildren<QQuickItem *>()) {
            if (!box->inherits("QQuickComboBox") || box->property("showsFilterNames").toBool())
                continue;
            box->setProperty("showsFilterNames", true);
            QQmlProperty(box, u"currentText"_s).connectNotifySignal(this, SLOT(showFilterName()));
            showFilterNameIn(box);
        }
    }
}

void FileDialogs::showFilterName()
{
    if (auto *box = qobject_cast<QQuickItem *>(sender()))
        showFilterNameIn(box);
}
