import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// A message's attachments as small tiles with their names.
Flow {
    id: view

    // [{id, name, mimeType, isImage}]
    property var attachments: []

    spacing: 8

    Repeater {
        model: view.attachments

        delegate: Rectangle {
            id: tile
            required property var modelData
            objectName: "chat.attachment." + modelData.id
            implicitWidth: Math.min(200, content.implicitWidth + 20)
            implicitHeight: content.implicitHeight + 14
            radius: 10
            color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.05)

            RowLayout {
                id: content
                anchors.centerIn: parent
                width: parent.width - 20
                spacing: 6
                SymbolIcon {
                    name: tile.modelData.isImage ? "photo" : "doc"
                }
                PlainLabel {
                    Layout.fillWidth: true
                    plainText: tile.modelData.name
                    elide: Text.ElideMiddle
                    font.pointSize: Fonts.caption
                }
            }
        }
    }
}
