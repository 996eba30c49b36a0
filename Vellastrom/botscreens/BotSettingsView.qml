import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The sheet with one bot's settings; this version shows the bot's name and model.
Dialog {
    id: sheet

    property ServerWorkspace server
    // {profileID, name, model}; undefined leaves the sheet empty.
    property var profile

    objectName: "bots.settings"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 380
    modal: true
    header: PlainDialogHeader {
        objectName: "bots.settings.title"
        plainText: sheet.profile ? sheet.profile.name : ""
    }

    ColumnLayout {
        width: parent.width
        spacing: 8
        visible: sheet.profile !== undefined
        SecondaryLabel {
            Layout.fillWidth: true
            plainText: sheet.profile ? sheet.profile.profileID : ""
            font.family: "monospace"
        }
        SecondaryLabel {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: qsTr("Bot settings are coming in a later version of Vellastrom.")
        }
    }
    footer: DialogButtonBox {
        Button {
            text: qsTr("Done")
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
