import QtQuick
import QtQuick.Dialogs
import Vellastrom

// A file dialog of the application: its filters named in words, and where Qt draws the dialog
// itself, its filter box showing the chosen filter's name alone.
FileDialog {
    id: chooser

    options: FileDialog.HideNameFilterDetails
    onVisibleChanged: {
        if (visible)
            FileDialogs.showFilterNames(chooser)
    }
}
