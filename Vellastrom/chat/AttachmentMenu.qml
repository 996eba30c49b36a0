import QtQuick
import QtQuick.Controls
import Vellastrom

// The paperclip: a picture from the Pictures folder, or files.
ToolButton {
    id: button

    signal photosRequested()
    signal filesRequested()

    objectName: "chat.attach"
    icon.source: DesignPalette.symbolSource("paperclip", palette.windowText)
    icon.width: 18
    icon.height: 18
    display: AbstractButton.IconOnly
    text: qsTr("Add attachment")
    Accessible.name: text
    onClicked: menu.open()

    Menu {
        id: menu
        y: -implicitHeight
        MenuItem {
            objectName: "attachment.photos"
            text: qsTr("Photo…")
            icon.source: DesignPalette.symbolSource("photo", palette.windowText)
            onTriggered: button.photosRequested()
        }
        MenuItem {
            objectName: "attachment.files"
            text: qsTr("Files")
            icon.source: DesignPalette.symbolSource("folder", palette.windowText)
            onTriggered: button.filesRequested()
        }
    }
}
