import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// One message: a hand-off card, the user's bubble at the trailing edge, or the assistant's reply
// across the width; other messages draw nothing.
Item {
    id: view

    // {id, role, content, attachments, appearance}, see ChatRowListModel.
    required property var message
    property var handoff
    property Conversation conversation
    property BotAppearanceStore appearances

    readonly property string appearance: message.appearance
    readonly property bool showsAttachments: conversation !== null && message.attachments.length > 0

    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    Loader {
        id: loader
        width: view.width
        sourceComponent: view.appearance === "handoff" ? handoffCard
            : view.appearance === "user" ? userBubble
            : view.appearance === "assistant" ? reply : null
    }

    Component {
        id: handoffCard
        AgentHandoffView {
            handoff: view.handoff
            appearances: view.appearances
        }
    }

    Component {
        id: userBubble
        Item {
            implicitHeight: userColumn.implicitHeight + 28

            CardBackground {
                anchors.fill: userColumn
                anchors.margins: -14
                anchors.leftMargin: -18
                anchors.rightMargin: -18
                radius: 24
                tint: "#0a84ff"
                tintOpacity: 0.1
            }
            // The text's width without wrapping, which the bubble takes up to the space it has.
            Text {
                id: naturalText
                visible: false
                text: view.message.content
                textFormat: Text.PlainText
                font.pointSize: Fonts.body
            }
            ColumnLayout {
                id: userColumn
                readonly property real available: view.width - 36 - 36
                anchors.right: parent.right
                anchors.rightMargin: 18
                y: 14
                width: Math.min(available, Math.max(naturalText.implicitWidth + 1, attachmentsView.implicitWidth))
                spacing: 10

                MessageAttachmentsView {
                    id: attachmentsView
                    visible: view.showsAttachments
                    Layout.fillWidth: true
                    conversation: view.conversation
                    messageID: view.message.id
                }
                ChunkedText {
                    id: userText
                    objectName: "chat.user." + view.message.id
                    visible: view.message.content !== ""
                    Layout.fillWidth: true
                    chunks: view.message.chunks
                }
            }
        }
    }

    Component {
        id: reply
        Item {
            objectName: "chat.reply." + view.message.id
            implicitHeight: replyColumn.implicitHeight + 32
            Accessible.role: Accessible.Grouping

            CardBackground {
                anchors.fill: parent
                radius: 24
            }
            ColumnLayout {
                id: replyColumn
                anchors.fill: parent
                anchors.margins: 16
                spacing: 10

                MessageAttachmentsView {
                    visible: view.showsAttachments
                    Layout.fillWidth: true
                    conversation: view.conversation
                    messageID: view.message.id
                }
                ReplyText {
                    objectName: "chat.reply.text." + view.message.id
                    visible: view.message.content !== ""
                    Layout.fillWidth: true
                    content: view.message.content
                    labelColor: palette.windowText
                }
            }
        }
    }
}
