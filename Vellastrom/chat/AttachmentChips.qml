import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The draft's attachments as chips, each with its remove button.
ListView {
    id: chips

    // [{id, name, mimeType, size}]
    property var attachments: []

    signal removed(string attachmentID)

    orientation: ListView.Horizontal
    spacing: 8
    leftMargin: 4
    rightMargin: 4
    implicitHeight: 76 + 16 + 5 + 14 + 8
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: attachments

    delegate: Item {
        id: chip
        required property var modelData
        width: 112 + 16
        height: chips.height

        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.bottomMargin: 4
            radius: 18
            color: Qt.rgba(0.04, 0.52, 1, 0.07)
        }
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 8
            anchors.topMargin: 12
            spacing: 5
            Rectangle {
                objectName: "composer.attachment.preview." + chip.modelData.name
                Layout.preferredWidth: 112
                Layout.preferredHeight: 76
                radius: 12
                color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.035)
                Accessible.name: "Preview " + chip.modelData.name
                SymbolIcon {
                    anchors.centerIn: parent
                    implicitWidth: 28
                    implicitHeight: 28
                    name: chip.modelData.mimeType.startsWith("image/") ? "photo" : "doc"
                    color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.5)
                }
            }
            PlainLabel {
                Layout.preferredWidth: 112
                plainText: chip.modelData.name
                elide: Text.ElideMiddle
                font.pointSize: Fonts.caption * 0.9
            }
        }
        PlainToolButton {
            objectName: "attachment.remove." + chip.modelData.name
            anchors.top: parent.top
            anchors.right: parent.right
            padding: 2
            icon.source: DesignPalette.symbolSource("xmark.circle.fill", palette.windowText)
            icon.width: 18
            icon.height: 18
            display: AbstractButton.IconOnly
            plainText: "Remove " + chip.modelData.name
            background: Rectangle { radius: width / 2; color: palette.window }
            onClicked: chips.removed(chip.modelData.id)
        }
    }
}
