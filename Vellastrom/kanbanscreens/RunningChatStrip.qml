import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The bots' chats running on the server, one chip each, in a row that scrolls sideways. A chip
// shows the bot with its working mark and a question mark while the chat waits for the user's
// answer; clicking it opens the chat.
ScrollView {
    id: strip

    required property AppModel model
    required property ServerWorkspace server

    objectName: "kanban.liveChats"
    implicitHeight: row.implicitHeight + row.y
    contentWidth: row.implicitWidth + 40
    contentHeight: implicitHeight
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
    ScrollBar.vertical.policy: ScrollBar.AlwaysOff

    RowLayout {
        id: row
        x: 20
        y: 10
        spacing: 12

        SecondaryLabel {
            text: qsTr("Live chats")
            font.pointSize: Fonts.caption
        }
        Repeater {
            model: strip.server.botTasks

            AbstractButton {
                id: chip

                required property var modelData
                readonly property Conversation conversation: modelData.conversation

                objectName: "kanban.liveChat." + modelData.profileID + "." + (conversation ? conversation.id : "")
                padding: 8
                Accessible.name: modelData.profileName
                onClicked: {
                    if (chip.conversation)
                        strip.model.openConversation(chip.conversation.id, chip.modelData.profileID)
                }

                contentItem: RowLayout {
                    spacing: 6
                    BotAvatar {
                        appearances: strip.server.appearances
                        profileID: chip.modelData.profileID
                        size: 22
                        isWorking: true
                    }
                    PlainLabel {
                        plainText: chip.modelData.profileName
                    }
                    SymbolIcon {
                        objectName: chip.objectName + ".question"
                        visible: chip.conversation !== null && chip.conversation.needsUserInput
                        name: "questionmark.bubble"
                    }
                }
                background: Rectangle {
                    radius: height / 2
                    color: Qt.rgba(strip.palette.windowText.r, strip.palette.windowText.g, strip.palette.windowText.b,
                        chip.down ? 0.14 : chip.hovered ? 0.10 : 0.06)
                    border.width: 1
                    border.color: Qt.rgba(strip.palette.windowText.r, strip.palette.windowText.g,
                        strip.palette.windowText.b, 0.08)
                }
            }
        }
    }
}
