import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The card of a hand-off between agents: source → target with their avatars and an optional
// status, the hand-off's details behind a disclosure.
Item {
    id: card

    // The row's hand-off map (see ChatRowListModel): id, ends, detail, status.
    required property var handoff
    property bool isExpanded: false
    property BotAppearanceStore appearances

    readonly property string handoffID: handoff.id

    // One end's name: on one line at its own width, or cut with an ellipsis where the names
    // together do not fit; a short name keeps its width, a long one gives way first.
    component EndName: PlainLabel {
        elide: Text.ElideRight
        maximumLineCount: 1
        font.weight: Font.Medium
        Layout.fillWidth: true
        Layout.preferredWidth: Math.ceil(implicitWidth)
        Layout.maximumWidth: Math.ceil(implicitWidth)
        Layout.minimumWidth: Math.min(Math.ceil(implicitWidth), 72)
    }

    objectName: "chat.handoff." + handoffID
    implicitHeight: column.implicitHeight + 24

    CardBackground {
        anchors.fill: parent
        radius: 16
        tintOpacity: 0.04
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 0

        AbstractButton {
            objectName: "chat.handoff.toggle." + card.handoffID
            Layout.fillWidth: true
            implicitHeight: label.implicitHeight
            onClicked: card.isExpanded = !card.isExpanded
            Accessible.name: label.accessibleText

            contentItem: RowLayout {
                id: label
                readonly property string accessibleText: card.handoff.sourceName + " → " + card.handoff.targetName
                spacing: 8

                SymbolIcon {
                    name: card.isExpanded ? "chevron.down" : "chevron.right"
                    implicitWidth: 12
                    implicitHeight: 12
                }
                HandoffAvatar {
                    profileID: card.handoff.sourceAvatarID
                    appearances: card.appearances
                }
                EndName {
                    objectName: "chat.handoff.source." + card.handoffID
                    plainText: card.handoff.sourceName
                }
                SymbolIcon {
                    name: "arrow.right"
                    implicitWidth: 12
                    implicitHeight: 12
                    color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.62)
                }
                HandoffAvatar {
                    profileID: card.handoff.targetAvatarID
                    appearances: card.appearances
                }
                EndName {
                    objectName: "chat.handoff.target." + card.handoffID
                    plainText: card.handoff.targetName
                }
                Item { Layout.fillWidth: true }
                SecondaryLabel {
                    visible: card.handoff.status !== undefined
                    plainText: card.handoff.status !== undefined ? card.handoff.status : ""
                    font.pointSize: Fonts.caption
                }
            }
        }

        TextEdit {
            objectName: "chat.handoff.details." + card.handoffID
            visible: card.isExpanded
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: card.handoff.detail
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.62)
            selectionColor: palette.highlight
            selectedTextColor: palette.highlightedText
        }
    }
}
