import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// One archived chat, read-only, in the native chat rows: messages, reasoning and tools, attachments
// and hand-offs, in a column at most 800 wide. It reads the chat each time it comes on screen; a
// banner says how to chat on. Its presenter shows the title, the subtitle and "Restore".
Item {
    id: view

    required property var chat
    required property ServerWorkspace server
    required property bool isPreview

    readonly property ArchivedConversationReader reader: reader
    readonly property string title: reader.title
    readonly property string subtitle: reader.subtitle

    // The reader leaves when its chat was restored.
    signal dismissed()

    objectName: "archive.reader"

    ArchivedConversationReader {
        id: reader
        chat: view.chat
        workspace: view.server.workspace(reader.profileID)
        isPreview: view.isPreview
        onRestored: view.dismissed()
    }

    StackView.onActivated: reader.startLoading()
    StackView.onDeactivated: reader.stopLoading()

    VoderiCanvas {}

    ListView {
        id: rows

        // Turn ids whose reasoning and tools are open: every row of a turn shares one state.
        property var expandedTurns: ({})
        readonly property real columnWidth: Math.min(width, 800)

        objectName: "archive.reader.rows"
        anchors.top: parent.top
        anchors.bottom: banner.top
        anchors.left: parent.left
        anchors.right: parent.right
        visible: reader.state === "rows"
        clip: true
        spacing: 24
        topMargin: 20
        bottomMargin: 20
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

        model: ChatRowListModel {
            id: rowModel
            conversation: reader.conversation
            profiles: view.server.profiles
            profileName: reader.workspace ? reader.workspace.profileName : ""
            profileID: reader.workspace ? reader.workspace.profileID : ""
        }

        // Each row places itself in the centred column: the list's own margins do not move rows
        // it has laid out when its width changes.
        delegate: ChatRowView {
            required property string rowID
            x: (rows.width - rows.columnWidth) / 2 + 20
            width: rows.columnWidth - 40
            conversation: reader.conversation
            appearances: view.server.appearances
            runningTurnID: rowModel.runningTurnID
            reasoningExpanded: rows.expandedTurns[turnID] === true
            onReasoningToggled: {
                const expanded = Object.assign({}, rows.expandedTurns)
                expanded[turnID] = !expanded[turnID]
                rows.expandedTurns = expanded
            }
        }
    }

    RowLayout {
        objectName: "archive.reader.loading"
        anchors.centerIn: parent
        visible: reader.state === "loading"
        spacing: 8

        BusyIndicator {
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
            running: parent.visible
        }
        Label {
            text: qsTr("Loading conversation…")
        }
    }

    RowLayout {
        id: banner
        objectName: "archive.reader.banner"
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        height: implicitHeight + 20
        spacing: 6

        SymbolIcon {
            name: "archivebox"
            color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.62)
            implicitWidth: 13
            implicitHeight: 13
        }
        SecondaryLabel {
            text: qsTr("Restore this conversation to continue chatting.")
            font.pointSize: Fonts.caption
        }
    }

    ErrorAlert {
        objectName: "archive.reader.errorAlert"
        target: reader
        property: "error"
    }
}
