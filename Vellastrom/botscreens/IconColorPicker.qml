import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The symbol colours; a click sets the colour only, and the icon's colour is checked.
Flow {
    id: picker

    required property BotAppearanceDraft draft

    spacing: 6

    Repeater {
        model: BotIconChoices.colors

        AbstractButton {
            id: cell
            required property var modelData
            readonly property bool selected: picker.draft.appearance.color === modelData.name
            objectName: "botIcon.color." + modelData.name
            width: 44
            height: 44
            Accessible.name: modelData.name
            onClicked: picker.draft.setColor(modelData.name)

            background: Rectangle {
                color: "transparent"
                radius: 8
                border.width: cell.visualFocus ? 2 : 0
                border.color: cell.palette.highlight
            }
            contentItem: Item {
                Rectangle {
                    anchors.centerIn: parent
                    width: 28
                    height: 28
                    radius: 14
                    color: SystemColor.named(cell.modelData.name)
                }
                SymbolIcon {
                    anchors.centerIn: parent
                    width: 12
                    height: 12
                    visible: cell.selected
                    name: "checkmark"
                    color: "white"
                }
            }
        }
    }
}
