import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vellastrom

// A menu item of one of the application's commands, with the command's shortcut shown at its
// trailing edge as desktop menus show it.
MenuItem {
    id: item

    readonly property string shortcutText: action ? ShortcutText.of(action.shortcut) : ""
    readonly property color textColor: down || highlighted ? palette.highlightedText : palette.text

    contentItem: RowLayout {
        spacing: 24

        IconLabel {
            Layout.fillWidth: true
            leftPadding: item.checkable && item.indicator ? item.indicator.width + item.spacing : 0
            spacing: item.spacing
            mirrored: item.mirrored
            display: item.display
            alignment: Qt.AlignLeft
            icon: item.icon
            text: item.text
            font: item.font
            color: item.textColor
        }
        Label {
            objectName: item.objectName.length > 0 ? item.objectName + ".shortcut" : ""
            visible: text.length > 0
            text: item.shortcutText
            textFormat: Text.PlainText
            font: item.font
            color: item.textColor
            opacity: 0.7
        }
    }
}
