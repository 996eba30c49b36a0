import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The sheet that edits one bot's icon; this version shows the icon and has nothing to edit yet.
Dialog {
    id: sheet

    property string profileID
    property string name
    property BotAppearanceStore store

    objectName: "bots.appearanceEditor"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 360
    modal: true
    header: PlainDialogHeader {
        objectName: "bots.appearance.title"
        plainText: sheet.name
    }

    ColumnLayout {
        width: parent.width
        spacing: 12
        BotAvatar {
            Layout.alignment: Qt.AlignHCenter
            appearances: sheet.store
            profileID: sheet.profileID
            size: 76
        }
        SecondaryLabel {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Customizing bot icons is coming in a later version of Vellastrom.")
        }
    }
    footer: DialogButtonBox {
        Button {
            text: qsTr("Done")
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
