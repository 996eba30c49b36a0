import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The card of the first pending approval: what the agent wants to do and the answers the server
// offers ("Deny" and "Allow once"; other choices get no button).
Item {
    id: card

    // {requestID, command, description, choices}
    required property var approval
    property bool isResolving: false

    signal resolved(string choice)

    objectName: "chat.approval"
    implicitHeight: column.implicitHeight + 36

    CardBackground {
        anchors.fill: parent
        radius: 24
        tint: "#0a84ff"
        tintOpacity: 0.12
        strokeColor: Qt.rgba(0.04, 0.52, 1, 0.22)
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 18
        spacing: 12

        RowLayout {
            spacing: 6
            SymbolIcon {
                name: "questionmark.bubble"
                color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.62)
            }
            SecondaryLabel {
                text: qsTr("Your answer needed")
                font.weight: Font.DemiBold
            }
        }
        SecondaryLabel {
            objectName: "chat.approval.description"
            Layout.fillWidth: true
            plainText: card.approval.description
            wrapMode: Text.Wrap
        }
        TextEdit {
            objectName: "chat.approval.command"
            visible: card.approval.command !== ""
            Layout.fillWidth: true
            text: card.approval.command
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            font.family: "monospace"
            font.pointSize: Fonts.caption
            color: palette.windowText
            selectionColor: palette.highlight
            selectedTextColor: palette.highlightedText
        }
        RowLayout {
            Layout.fillWidth: true
            enabled: !card.isResolving

            Button {
                objectName: "chat.approval.deny"
                visible: card.approval.choices.indexOf("deny") >= 0
                text: qsTr("Deny")
                palette.buttonText: "#ff3b30"
                onClicked: card.resolved("deny")
            }
            Item { Layout.fillWidth: true }
            ProminentButton {
                objectName: "chat.approval.once"
                visible: card.approval.choices.indexOf("once") >= 0
                text: qsTr("Allow once")
                onClicked: card.resolved("once")
            }
        }
    }
}
