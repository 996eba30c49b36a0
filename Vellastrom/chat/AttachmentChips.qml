import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The draft's attachments as chips, each with its remove button.
ListView {
    id: chips

    // [{id, name, mimeType, size}]
    property var attachments: []
    // Gives each chip its attachment with its bytes.
    property ComposerImport imports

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
            AbstractButton {
                id: preview
                readonly property var attachment: chips.imports ? chips.imports.attachmentValue(chip.modelData.id) : undefined
                objectName: "composer.attachment.preview." + chip.modelData.name
                Layout.preferredWidth: 112
                Layout.preferredHeight: 76
                Accessible.name: "Preview " + chip.modelData.name
                onClicked: if (attachment !== undefined) sheetModel.open(attachment)

                background: Rectangle {
                    radius: 12
                    clip: true
                    color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.035)
                    AttachmentVisual {
                        anchors.fill: parent
                        attachment: preview.attachment
                    }
                }
            }
            PlainLabel {
                Layout.preferredWidth: 112
                // Bidirectional controls in the name show as visible marks.
                plainText: preview.attachment !== undefined ? preview.attachment.name : chip.modelData.name
                elide: Text.ElideMiddle
                font.pointSize: Fonts.caption * 0.9
            }
        }
        ToolButton {
            objectName: "attachment.remove." + chip.modelData.name
            anchors.top: parent.top
            anchors.right: parent.right
            padding: 2
            icon.source: DesignPalette.symbolSource("xmark.circle.fill", palette.windowText)
            icon.width: 18
            icon.height: 18
            display: AbstractButton.IconOnly
            text: "Remove " + chip.modelData.name
            Accessible.name: text
            background: Rectangle { radius: width / 2; color: palette.window }
            onClicked: chips.removed(chip.modelData.id)
        }
    }

    AttachmentSheetModel {
        id: sheetModel
    }

    AttachmentPreviewPresenter {
        model: sheetModel
    }
}
