import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// All of a command's output, and the draft it prepared, if any.
Sheet {
    id: sheet

    property var output

    objectName: "chat.commandOutputSheet"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.max(300, Math.min(560, parent ? parent.width - 80 : 560))
    height: Math.max(250, Math.min(implicitHeight, parent ? parent.height - 80 : 480))
    modal: true
    header: PlainDialogHeader {
        objectName: "chat.commandOutputSheet.title"
        plainText: sheet.output ? sheet.output.command : ""
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 16
            TextEdit {
                objectName: "chat.commandOutputSheet.text"
                Layout.fillWidth: true
                text: sheet.output ? sheet.output.text : ""
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                color: palette.windowText
            }
            TextEdit {
                objectName: "chat.commandOutputSheet.prepared"
                visible: sheet.output !== undefined && sheet.output !== null && sheet.output.preparedText !== undefined
                Layout.fillWidth: true
                text: visible ? sheet.output.preparedText : ""
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.family: "monospace"
                color: palette.windowText
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "chat.commandOutputSheet.done"
            text: qsTr("Done")
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
