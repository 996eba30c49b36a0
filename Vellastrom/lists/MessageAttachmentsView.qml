import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// A message's attachments as tiles, one below the other: the thumbnail, the name and the status
// line. A tile asks the conversation for its bytes when it is shown; a click opens the preview.
Item {
    id: view

    property Conversation conversation
    property string messageID

    implicitWidth: tiles.count > 0 ? 240 : 0
    implicitHeight: column.implicitHeight

    ConversationAttachmentSheet {
        id: sheetModel
        conversation: view.conversation
    }

    Column {
        id: column
        width: view.width
        spacing: 10

        Repeater {
            model: MessageAttachmentTiles {
                id: tiles
                conversation: view.conversation
                messageID: view.messageID
            }

            delegate: AbstractButton {
                id: tile

                required property int index
                required property var attachment
                required property string name
                required property string key
                required property bool isTall
                required property var status

                objectName: "chat.attachment.preview." + key
                width: Math.min(240, view.width)
                implicitHeight: tileColumn.implicitHeight
                hoverEnabled: true
                Accessible.name: "Preview " + name

                Component.onCompleted: tiles.load(index)
                onClicked: sheetModel.open(attachment)

                contentItem: Column {
                    id: tileColumn
                    spacing: 6

                    Rectangle {
                        width: tile.width
                        height: tile.isTall ? 170 : 90
                        radius: 12
                        color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b,
                            tile.hovered ? 0.07 : 0.035)
                        clip: true

                        AttachmentVisual {
                            anchors.fill: parent
                            attachment: tile.attachment
                        }
                    }
                    PlainLabel {
                        width: tile.width
                        plainText: tile.name
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        font.pointSize: Fonts.caption
                    }
                    SecondaryLabel {
                        objectName: "chat.attachment.status." + tile.key
                        width: tile.width
                        visible: tile.status !== undefined
                        text: tile.status !== undefined ? tile.status : ""
                        elide: Text.ElideRight
                        font.pointSize: Fonts.caption * 0.9
                    }
                    ProgressSpinner {
                        objectName: "chat.attachment.loading." + tile.key
                        visible: tile.status === undefined
                        implicitWidth: 12
                        implicitHeight: 12
                    }
                }
            }
        }
    }

    AttachmentPreviewPresenter {
        model: sheetModel
    }
}
