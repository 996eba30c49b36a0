import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The Chats tab's list of every bot's chats, newest first, with search, paging, the row actions
// (rename, archive, delete), the archived chats and a new chat. Choosing a row opens the chat
// beside the list. While the list is on screen and its window active, every bot's first page
// reloads quietly at once and then every 5 s.
Pane {
    id: view

    required property AppModel model
    required property ServerWorkspace server
    property bool showingArchives: false

    padding: 0

    ConversationList {
        id: list
        objectName: "chats.list"
        model: view.model
        server: view.server
        search: search.text
        sceneActive: view.Window.visibility !== Window.Hidden && view.Window.visibility !== Window.Minimized
            && Qt.application.state === Qt.ApplicationActive
    }

    function rename(chatID) {
        const chat = list.chat(chatID)
        if (!chat)
            return
        actions.renameTitle = chat.title
        actions.renameTarget = chat
    }
    function requestDelete(chatID) {
        actions.deleteTarget = list.chat(chatID)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PaneHeader {
            Layout.fillWidth: true
            title: qsTr("Chats")

            ToolbarButton {
                objectName: "navigation.compose"
                text: qsTr("New chat")
                symbol: "square.and.pencil"
                help: qsTr("New chat (Ctrl+N)")
                onClicked: view.model.startNewChat()
            }
            ToolbarButton {
                objectName: "chats.archived"
                text: qsTr("Archived chats")
                symbol: "archivebox"
                onClicked: view.showingArchives = true
            }
        }

        TextField {
            id: search
            objectName: "chats.search"
            Layout.fillWidth: true
            Layout.margins: 8
            placeholderText: qsTr("Search chats")
            selectByMouse: true
        }

        FocusScope {
            id: rowsScope
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: rows
                objectName: "chats.rows"
                anchors.fill: parent
                anchors.leftMargin: 6
                anchors.rightMargin: 6
                clip: true
                spacing: 2
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                model: list.rows
                ScrollBar.vertical: ScrollBar {}

                delegate: ConversationRowDelegate {
                    width: ListView.view.width
                    server: view.server
                    selected: chatID === list.selectedChatID
                    onClicked: {
                        rowsScope.forceActiveFocus()
                        list.select(chatID)
                    }
                    onRenameRequested: view.rename(chatID)
                    onArchiveRequested: list.archive(chatID)
                    onDeleteRequested: view.requestDelete(chatID)
                    onMenuRequested: {
                        rowMenu.chatID = chatID
                        rowMenu.popup()
                    }
                }

                footer: Item {
                    width: ListView.view.width
                    height: list.showsLoadMore ? loadMore.implicitHeight + 16 : 0
                    visible: list.showsLoadMore

                    Button {
                        id: loadMore
                        objectName: "chats.loadMore"
                        anchors.centerIn: parent
                        flat: true
                        text: qsTr("Load more chats")
                        enabled: !list.isLoading
                        onClicked: list.loadMore()
                    }
                }
            }

            ContentUnavailable {
                objectName: "chats.empty"
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 300)
                visible: rows.count === 0
                title: qsTr("No Results")
                symbol: "magnifyingglass"
                description: search.text.length > 0 ? qsTr("Check the spelling or try a new search.") : ""
            }

            Shortcut {
                sequences: [StandardKey.Delete, "Backspace"]
                enabled: rowsScope.activeFocus
                onActivated: actions.deleteTarget = list.selectedChat()
            }
        }
    }

    Menu {
        id: rowMenu

        property string chatID

        MenuItem {
            objectName: "chatMenu.rename"
            text: qsTr("Rename…")
            icon.source: DesignPalette.symbolSource("pencil", palette.windowText)
            onTriggered: view.rename(rowMenu.chatID)
        }
        MenuItem {
            objectName: "chatMenu.archive"
            text: qsTr("Archive")
            icon.source: DesignPalette.symbolSource("archivebox", palette.windowText)
            onTriggered: list.archive(rowMenu.chatID)
        }
        MenuItem {
            objectName: "chatMenu.delete"
            text: qsTr("Delete…")
            icon.source: DesignPalette.symbolSource("trash", Tints.red)
            palette.windowText: Tints.red
            onTriggered: view.requestDelete(rowMenu.chatID)
        }
    }

    ChatActions {
        id: actions
        server: view.server
    }

    ErrorAlert {
        objectName: "chats.errorAlert"
        target: list
        property: "error"
    }

    SheetWindow {
        id: archives
        objectName: "chats.archivedSheet"
        title: qsTr("Archived chats")
        transientParent: view.Window.window
        width: 560
        height: 620
        // Over the middle of the main window.
        x: transientParent ? transientParent.x + (transientParent.width - width) / 2 : 0
        y: transientParent ? transientParent.y + Math.max(0, (transientParent.height - height) / 2) : 0
        minimumWidth: 560
        minimumHeight: 620
        visible: view.showingArchives
        onClosing: view.showingArchives = false

        readonly property StackView archiveStack: archiveLoader.item

        header: PaneHeader {
            objectName: "chats.archivedHeader"
            title: archives.archiveStack && archives.archiveStack.currentItem ? archives.archiveStack.currentItem.title : ""
            subtitle: archives.archiveStack && archives.archiveStack.currentItem ? archives.archiveStack.currentItem.subtitle : ""

            leadingItems: ToolButton {
                objectName: "archive.back"
                visible: archives.archiveStack !== null && archives.archiveStack.depth > 1
                icon.source: DesignPalette.symbolSource("chevron.left", palette.windowText)
                display: AbstractButton.IconOnly
                text: qsTr("Archived chats")
                Accessible.name: text
                onClicked: archives.archiveStack.pop()
            }

            Button {
                // While the stack changes, its current item may still be the list, which has none.
                readonly property ArchivedConversationReader reader: archives.archiveStack
                    && archives.archiveStack.depth > 1 && archives.archiveStack.currentItem
                    ? archives.archiveStack.currentItem.reader || null : null
                objectName: "archive.restore"
                visible: reader !== null
                enabled: reader !== null && !reader.isRestoring
                icon.source: DesignPalette.symbolSource("arrow.uturn.backward", palette.buttonText)
                text: qsTr("Restore")
                onClicked: reader.startRestoring()
            }
            Button {
                objectName: "chats.archivedDone"
                text: qsTr("Done")
                highlighted: true
                onClicked: view.showingArchives = false
            }
        }

        // A new list each time the sheet opens; an archived chat opens above it in the reader.
        Loader {
            id: archiveLoader
            anchors.fill: parent
            active: archives.visible
            sourceComponent: StackView {
                id: archiveStack

                initialItem: ArchivedChatsView {
                    model: view.model
                    server: view.server
                    onChatOpened: chat => archiveStack.push(readerPage, {chat: chat})
                }

                Component {
                    id: readerPage
                    ArchivedConversationView {
                        server: view.server
                        isPreview: view.model ? view.model.isPreview : false
                        onDismissed: archiveStack.pop()
                    }
                }
            }
        }
    }
}
