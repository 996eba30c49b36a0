import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// One chat of the Chats tab's list: the bot's avatar, the title, the preview, the bot's name and
// the day of the last activity. Swiping reveals Rename at the leading edge and Delete and Archive
// at the trailing edge; a right click asks for the context menu.
SwipeDelegate {
    id: row

    required property string chatID
    required property string profileID
    required property string sessionID
    required property string title
    required property string previewText
    required property string profileName
    required property string dateText
    required property ServerWorkspace server
    property bool selected

    signal renameRequested
    signal archiveRequested
    signal deleteRequested
    signal menuRequested

    readonly property string rowKey: profileID + "." + sessionID
    readonly property color textColor: selected ? palette.highlightedText : palette.windowText

    objectName: "chat.row." + rowKey
    topPadding: 5 + 4
    bottomPadding: 5 + 4
    leftPadding: 10
    rightPadding: 10
    swipe.enabled: true

    background: Rectangle {
        radius: 6
        color: row.selected ? row.palette.highlight : row.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.12) : row.palette.window
    }

    contentItem: RowLayout {
        spacing: 9

        BotAvatar {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            appearances: row.server.appearances
            profileID: row.profileID
            size: 24
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            Layout.minimumWidth: 0
            spacing: 4

            Label {
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pointSize: Fonts.body
                font.weight: Font.Medium
                color: row.textColor
            }
            Label {
                Layout.fillWidth: true
                text: row.previewText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                font.pointSize: Fonts.caption
                color: row.textColor
                opacity: 0.65
            }
            Label {
                Layout.fillWidth: true
                text: row.profileName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pointSize: Fonts.caption - 1
                color: row.textColor
                opacity: 0.65
            }
        }
        Label {
            Layout.alignment: Qt.AlignTop
            text: row.dateText
            textFormat: Text.PlainText
            font.pointSize: Fonts.caption - 1
            color: row.textColor
            opacity: 0.45
        }
    }

    swipe.left: SwipeAction {
        objectName: "chat.swipe.rename." + row.rowKey
        anchors.left: parent.left
        height: parent.height
        text: qsTr("Rename")
        symbol: "pencil"
        tint: SystemColor.named("blue")
        onClicked: {
            row.swipe.close()
            row.renameRequested()
        }
    }
    swipe.right: Row {
        anchors.right: parent.right
        height: parent.height

        SwipeAction {
            objectName: "chat.swipe.archive." + row.rowKey
            height: parent.height
            text: qsTr("Archive")
            symbol: "archivebox"
            tint: SystemColor.named("orange")
            onClicked: {
                row.swipe.close()
                row.archiveRequested()
            }
        }
        SwipeAction {
            objectName: "chat.swipe.delete." + row.rowKey
            height: parent.height
            text: qsTr("Delete")
            symbol: "trash"
            tint: Tints.red
            onClicked: {
                row.swipe.close()
                row.deleteRequested()
            }
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: row.menuRequested()
    }
}
