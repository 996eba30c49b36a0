import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The archived chats of every bot of the server, one section per bot, with restore, delete and
// a further page per bot. It loads when it comes on screen. Opening a row asks the presenter to
// show that chat in the archived conversation reader.
Pane {
    id: view

    required property AppModel model
    required property ServerWorkspace server

    readonly property string title: qsTr("Archived chats")
    readonly property string subtitle: ""

    // The user opened a chat (an OwnedChat).
    signal chatOpened(var chat)

    padding: 0

    ArchivedChatList {
        id: archive
        objectName: "archive.list"
        model: view.model
        server: view.server
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        enabled: !archive.isLoading

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 4

            Repeater {
                model: archive.sections

                ColumnLayout {
                    id: section

                    required property var modelData

                    Layout.fillWidth: true
                    Layout.margins: 12
                    spacing: 4

                    SecondaryLabel {
                        Layout.fillWidth: true
                        plainText: section.modelData.name
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                    Repeater {
                        model: section.modelData.chats

                        SwipeDelegate {
                            id: chat

                            required property var modelData
                            readonly property string rowKey: modelData.profileID + "." + modelData.sessionID

                            Layout.fillWidth: true
                            objectName: "archive.row." + rowKey
                            onClicked: view.chatOpened(archive.ownedChat(chat.modelData.chatID))
                            contentItem: ChatSessionRow {
                                appearances: view.server.appearances
                                profileID: chat.modelData.profileID
                                title: chat.modelData.title
                                preview: chat.modelData.preview
                                dateText: chat.modelData.dateText
                            }
                            swipe.left: SwipeAction {
                                objectName: "chat.restore." + chat.rowKey
                                height: parent.height
                                text: qsTr("Restore")
                                symbol: "arrow.uturn.backward"
                                tint: SystemColor.named("blue")
                                onClicked: archive.restore(chat.modelData.chatID)
                            }
                            swipe.right: SwipeAction {
                                anchors.right: parent.right
                                height: parent.height
                                text: qsTr("Delete")
                                symbol: "trash"
                                tint: Tints.red
                                onClicked: {
                                    chat.swipe.close()
                                    actions.deleteTarget = archive.chat(chat.modelData.chatID)
                                }
                            }
                            TapHandler {
                                acceptedButtons: Qt.RightButton
                                onTapped: {
                                    rowMenu.chatID = chat.modelData.chatID
                                    rowMenu.popup()
                                }
                            }
                        }
                    }
                    PlainButton {
                        objectName: "archive.loadMore." + section.modelData.profileID
                        visible: section.modelData.hasMore
                        flat: true
                        plainText: qsTr("Load more for ") + section.modelData.name
                        enabled: !archive.isLoading
                        onClicked: archive.loadMore(section.modelData.profileID)
                    }
                }
            }
        }
    }

    RowLayout {
        anchors.centerIn: parent
        visible: archive.isLoading && archive.isEmpty
        spacing: 8

        BusyIndicator {
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
            running: parent.visible
        }
        Label {
            text: qsTr("Loading archived chats…")
        }
    }

    ContentUnavailable {
        objectName: "archive.empty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 320)
        visible: !archive.isLoading && archive.isEmpty && archive.error === null
        title: qsTr("No archived chats")
        symbol: "archivebox"
        description: qsTr("Archive a conversation from Chats to keep it here.")
    }

    Menu {
        id: rowMenu

        property string chatID

        MenuItem {
            text: qsTr("Restore")
            icon.source: DesignPalette.symbolSource("arrow.uturn.backward", palette.windowText)
            onTriggered: archive.restore(rowMenu.chatID)
        }
        MenuItem {
            text: qsTr("Delete")
            icon.source: DesignPalette.symbolSource("trash", Tints.red)
            onTriggered: actions.deleteTarget = archive.chat(rowMenu.chatID)
        }
    }

    ChatActions {
        id: actions
        server: view.server
    }

    ErrorAlert {
        objectName: "archive.errorAlert"
        target: archive
        property: "error"
    }
}
