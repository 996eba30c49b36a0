import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// Asks before a command runs; it closes only through its buttons. A restart gets a destructive
// "Run command".
Sheet {
    id: sheet

    // {id, command, original, message, restoreRevision, isDestructive}
    property var confirmation

    signal confirmed()
    signal cancelled()

    objectName: "chat.commandConfirmation"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(440, parent ? parent.width - 40 : 440)
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 24

    ColumnLayout {
        width: parent.width
        spacing: 18
        PlainLabel {
            objectName: "chat.commandConfirmation.title"
            Layout.fillWidth: true
            text: sheet.confirmation ? "Run " + Bidi.isolate(sheet.confirmation.command) + "?" : ""
            wrapMode: Text.Wrap
            font.pointSize: Fonts.headline
            font.weight: Font.DemiBold
        }
        TextEdit {
            Layout.fillWidth: true
            text: sheet.confirmation ? sheet.confirmation.message : ""
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            color: palette.windowText
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                objectName: "chat.commandConfirmation.cancel"
                text: qsTr("Cancel")
                onClicked: sheet.cancelled()
            }
            Button {
                id: run
                objectName: "chat.commandConfirmation.run"
                readonly property bool isDestructive: sheet.confirmation ? sheet.confirmation.isDestructive : false
                text: qsTr("Run command")
                highlighted: true
                palette.highlight: isDestructive ? "#ff3b30" : sheet.palette.highlight
                onClicked: sheet.confirmed()
            }
        }
    }
}
