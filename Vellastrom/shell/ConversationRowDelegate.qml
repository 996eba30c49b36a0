import QtQuick
import QtQuick.Controls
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
    // Muted text as colours, not opacity, so the rows' text draws in few batches.
    readonly property color secondaryColor: Qt.rgba(textColor.r, textColor.g, textColor.b, 0.65)
    readonly property color tertiaryColor: Qt.rgba(textColor.r, textColor.g, textColor.b, 0.45)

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

    // Positioned by anchors rather than layouts: rows are made and reused while the list scrolls.
    contentItem: Item {
        implicitHeight: Math.max(avatar.height, lines.implicitHeight)

        BotAvatar {
            id: avatar
            width: 24
            height: 24
            appearances: row.server.appearances
            profileID: row.profileID
            size: 24
        }
        Label {
            id: date
            anchors.right: parent.right
            text: row.dateText
            textFormat: Text.PlainText
            font.pointSize: Fonts.caption - 1
            color: row.tertiaryColor
        }
        Column {
            id: lines
            anchors.left: avatar.right
            anchors.leftMargin: 9
            anchors.right: date.left
            anchors.rightMargin: 9
            spacing: 4

            PlainLabel {
                width: parent.width
                plainText: row.title
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pointSize: Fonts.body
                font.weight: Font.Medium
                color: row.textColor
            }
            PlainLabel {
                width: parent.width
                plainText: row.previewText
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                font.pointSize: Fonts.caption
                color: row.secondaryColor
            }
            PlainLabel {
                width: parent.width
                plainText: row.profileName
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pointSize: Fonts.caption - 1
                color: row.secondaryColor
            }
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
