import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Vellastrom

// "Photo": a picture from the Pictures folder, in a format this build reads, or any image file.
// Either becomes the icon's picture, re-encoded small.
SettingsSection {
    id: section

    required property BotAppearanceDraft draft

    header: qsTr("Photo")

    // Where the user last chose a picture, each time it opens.
    function openDialog(dialog) {
        if (!draft.canOpenDialog("FileDialog"))
            return
        dialog.currentFolder = FileDialogs.folder(FileDialogs.Pictures)
        dialog.open()
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 10

        Button {
            objectName: "botIcon.photo"
            text: qsTr("Photo…")
            icon.source: DesignPalette.symbolSource("photo", palette.buttonText)
            icon.color: palette.buttonText
            icon.width: 14
            icon.height: 14
            onClicked: section.openDialog(photoDialog)
        }
        Button {
            objectName: "botIcon.imageFile"
            text: qsTr("Image file")
            icon.source: DesignPalette.symbolSource("folder", palette.buttonText)
            icon.color: palette.buttonText
            icon.width: 14
            icon.height: 14
            onClicked: section.openDialog(fileDialog)
        }
        Item { Layout.fillWidth: true }
    }

    FileChooser {
        id: photoDialog
        objectName: "botIcon.photoDialog"
        title: qsTr("Choose a photo")
        nameFilters: FileDialogs.imageFilters
        onAccepted: section.draft.pickPhoto(selectedFile)
    }
    FileChooser {
        id: fileDialog
        objectName: "botIcon.imageFileDialog"
        title: qsTr("Choose an image file")
        nameFilters: FileDialogs.imageOrAnyFilters
        onAccepted: section.draft.importImageFile(selectedFile)
    }
}
