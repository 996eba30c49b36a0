import QtQuick
import QtQuick.Controls
import Vellastrom

// One bot's card in the Bots grid: its icon, name, preview line, state and model. Clicking it
// opens the bot's chat. It holds no values of its own beyond the pointer's hover: the grid's card
// list gives them.
AbstractButton {
    id: card

    property BotAppearanceStore appearances
    property string profileID
    property string name
    property string previewText
    // How long ago the chat changed; empty while it has no messages.
    property string updatedText
    property bool isWorking
    property string statusText
    property string modelText
    signal openChat()

    objectName: "bot." + profileID
    hoverEnabled: true
    padding: 20
    Accessible.name: name
    onClicked: card.openChat()

    // The edge is opaque, mixed over the window it stands on: the software renderer blends a
    // translucent line span by span on worker threads, on every frame a scrolling grid draws.
    background: Rectangle {
        radius: 12
        color: card.palette.base
        border.width: 1
        border.color: Qt.tint(card.palette.window, card.hovered
            ? Qt.rgba(card.palette.highlight.r, card.palette.highlight.g, card.palette.highlight.b, 0.55)
            : Qt.rgba(card.palette.windowText.r, card.palette.windowText.g, card.palette.windowText.b, 0.08))
    }

    // Anchors rather than layouts: a card is built as it scrolls into view, and a grid holds many.
    contentItem: Item {
        id: content

        readonly property color tertiary: Qt.rgba(card.palette.windowText.r, card.palette.windowText.g,
            card.palette.windowText.b, 0.4)

        // The header: the icon, the name with how long ago the chat changed, and the arrow.
        BotAvatar {
            id: avatar
            anchors.left: parent.left
            anchors.top: parent.top
            appearances: card.appearances
            profileID: card.profileID
            size: 52
            isWorking: card.isWorking
        }
        PlainLabel {
            id: nameLabel
            objectName: card.objectName + ".name"
            anchors.left: avatar.right
            anchors.leftMargin: 12
            anchors.right: arrow.left
            anchors.rightMargin: 12
            anchors.top: parent.top
            plainText: card.name
            font.pointSize: Fonts.headline
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        PlainLabel {
            id: updated
            objectName: card.objectName + ".updated"
            anchors.left: nameLabel.left
            anchors.right: nameLabel.right
            anchors.top: nameLabel.bottom
            anchors.topMargin: 5
            visible: card.updatedText.length > 0
            plainText: card.updatedText
            font.pointSize: Fonts.caption
            color: content.tertiary
        }
        SymbolIcon {
            id: arrow
            anchors.right: parent.right
            anchors.top: parent.top
            width: 12
            height: 12
            name: "arrow.up.right"
            color: content.tertiary
        }

        // Four lines, always reserved.
        SecondaryLabel {
            id: preview
            objectName: card.objectName + ".preview"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.topMargin: Math.max(avatar.height,
                nameLabel.height + (updated.visible ? updated.anchors.topMargin + updated.height : 0)) + 18
            height: fontMetrics.lineSpacing * 4
            plainText: card.previewText
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            verticalAlignment: Text.AlignTop
            FontMetrics {
                id: fontMetrics
                font.pointSize: Fonts.body
            }
        }

        // The state at the leading edge and the model at the trailing one, at least 6 apart. The
        // model keeps the width of its text up to 60% of the row.
        SymbolIcon {
            id: statusSymbol
            anchors.left: parent.left
            anchors.verticalCenter: status.verticalCenter
            width: 12
            height: 12
            name: card.isWorking ? "circle.dotted" : "circle.fill"
            color: status.color
        }
        PlainLabel {
            id: status
            objectName: card.objectName + ".status"
            anchors.left: statusSymbol.right
            anchors.leftMargin: 6
            anchors.right: modelName.left
            anchors.rightMargin: 6
            anchors.top: preview.bottom
            anchors.topMargin: 18
            plainText: card.statusText
            elide: Text.ElideRight
            font.pointSize: Fonts.caption
            color: card.isWorking ? card.palette.highlight
                : Qt.rgba(card.palette.windowText.r, card.palette.windowText.g, card.palette.windowText.b, 0.62)
        }
        PlainLabel {
            id: modelName
            objectName: card.objectName + ".model"
            anchors.right: parent.right
            anchors.verticalCenter: status.verticalCenter
            width: Math.min(Math.ceil(implicitWidth), parent.width * 0.6)
            plainText: card.modelText
            elide: Text.ElideMiddle
            font.pointSize: Fonts.caption
            color: content.tertiary
        }
    }

    // Built only while the pointer is over the card: a grid of cards has one at most.
    Loader {
        active: card.hovered
        sourceComponent: PlainToolTip {
            objectName: card.objectName + ".tip"
            parent: card
            visible: true
            plainText: qsTr("Open bot chat with %1").arg(card.name)
        }
    }
}
