import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The bot symbols, tinted with the icon's colour; a click sets the symbol only.
Flow {
    id: picker

    required property BotAppearanceDraft draft
    readonly property color tint: SystemColor.named(draft.appearance.color)

    spacing: 14

    Repeater {
        model: BotIconChoices.symbols

        AbstractButton {
            id: cell
            required property var modelData
            readonly property bool selected: picker.draft.appearance.symbol === modelData.name
            objectName: "botIcon.symbol." + modelData.name
            width: 52
            height: 48
            Accessible.name: modelData.label
            Accessible.checkable: true
            Accessible.checked: selected
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: modelData.label
            onClicked: picker.draft.setSymbol(modelData.name)

            background: Rectangle {
                anchors.centerIn: parent
                width: 48
                height: 48
                radius: 16
                color: Qt.rgba(picker.tint.r, picker.tint.g, picker.tint.b, cell.selected ? 0.22 : 0.06)
                border.width: cell.visualFocus ? 2 : 0
                border.color: cell.palette.highlight
            }
            contentItem: Item {
                SymbolIcon {
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    name: cell.modelData.name
                    color: picker.tint
                }
            }
        }
    }
}
