#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QQuickItem;

// What the application's QtQuick.Dialogs need around them. Where the desktop offers no native
// dialog, Qt makes its own from QML modules that may be missing, and then crashes opening it:
// whether a dialog can be made is asked first. Each kind of dialog opens in the folder where the
// user last chose a file of that kind (for this run of the application), else in the Pictures or
// Documents folder; the filters are named in words.
class FileDialogs : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // "Images (*.png *.jpg …)": the common picture types this build reads.
    Q_PROPERTY(QStringList imageFilters READ imageFilters CONSTANT)
    // The images, then "All files (*)".
    Q_PROPERTY(QStringList imageOrAnyFilters READ imageOrAnyFilters CONSTANT)
    Q_PROPERTY(QStringList anyFilters READ anyFilters CONSTANT)

public:
    using QObject::QObject;

    // Capitalised: QML reads enum values only so.
    enum class Place { Pictures, Documents };
    Q_ENUM(Place)

    static QStringList imageFilters();
    static QStringList imageOrAnyFilters();
    static QStringList anyFilters();

    // The folder the dialogs of that place open in.
    Q_INVOKABLE static QUrl folder(FileDialogs::Place place);
    // The folder of a chosen file becomes that place's folder.
    Q_INVOKABLE static void remember(FileDialogs::Place place, const QUrl &chosenFile);

    // Empty when the engine can make a dialog of that QtQuick.Dialogs type ("FileDialog",
    // "ColorDialog"); otherwise what the user is told.
    static QString unavailable(QQmlEngine *engine, const QString &type);

    // Qt's own dialogs in the engine take the application's style (set before): its variant of
    // them, drawn with the window's palette, is chosen by a file selector.
    static void installInto(QQmlEngine &engine);
    // Qt's own file dialog shows each filter with its patterns even when asked not to, and cuts a
    // long one: once the dialog shows, its filter box shows the chosen filter's name alone.
    Q_INVOKABLE void showFilterNames(QObject *dialog);

private Q_SLOTS:
    void showFilterName();
};
