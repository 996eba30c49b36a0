import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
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

    background: Rectangle {
        radius: 12
        color: card.palette.base
        border.width: 1
        border.color: card.hovered
            ? Qt.rgba(card.palette.highlight.r, card.palette.highlight.g, card.palette.highlight.b, 0.55)
            : Qt.rgba(card.palette.windowText.r, card.palette.windowText.g, card.palette.windowText.b, 0.08)
    }

    contentItem: ColumnLayout {
        spacing: 18

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            BotAvatar {
                Layout.alignment: Qt.AlignTop
                appearances: card.appearances
                profileID: card.profileID
                size: 52
                isWorking: card.isWorking
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 5
                PlainLabel {
                    objectName: card.objectName + ".name"
                    Layout.fillWidth: true
                    plainText: card.name
                    font.pointSize: Fonts.headline
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                PlainLabel {
                    objectName: card.objectName + ".updated"
                    Layout.fillWidth: true
                    visible: card.updatedText.length > 0
                    plainText: card.updatedText
                    font.pointSize: Fonts.caption
                    color: Qt.rgba(card.palette.windowText.r, card.palette.windowText.g, card.palette.windowText.b, 0.4)
                }
            }
            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 12
                Layout.preferredHeight: 12
                name: "arrow.up.right"
                color: Qt.rgba(card.palette.windowText.r, card.palette.windowText.g, card.palette.windowText.b, 0.4)
            }
        }
        SecondaryLabel {
            objectName: card.objectName + ".preview"
            Layout.fillWidth: true
            Layout.preferredHeight: fontMetrics.lineSpacing * 4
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
        // model keeps the width of its text up to 60% of the row (a row layout took a few pixels
        // of a short name and cut it in the middle).
        Item {
            Layout.fillWidth: true
            implicitHeight: Math.max(status.implicitHeight, modelName.implicitHeight)

            SymbolLabel {
                id: status
                objectName: card.objectName + ".status"
                anchors.left: parent.left
                anchors.right: modelName.left
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                symbol: card.isWorking ? "circle.dotted" : "circle.fill"
                text: card.statusText
                color: card.isWorking ? card.palette.highlight
                    : Qt.rgba(card.palette.windowText.r, card.palette.windowText.g, card.palette.windowText.b, 0.62)
            }
            PlainLabel {
                id: modelName
                objectName: card.objectName + ".model"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(Math.ceil(implicitWidth), parent.width * 0.6)
                plainText: card.modelText
                elide: Text.ElideMiddle
                font.pointSize: Fonts.caption
                color: Qt.rgba(card.palette.windowText.r, card.palette.windowText.g, card.palette.windowText.b, 0.4)
            }
        }
    }

    // Built only while the pointer is over the card: a grid of cards has one at most.
    Loader {
        active: card.hovered
        sourceComponent: PlainToolTip {
            parent: card
            visible: true
            plainText: qsTr("Open bot chat with %1").arg(card.name)
        }
    }
}
