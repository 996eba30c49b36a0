import QtQuick
import QtQuick.Controls
import Vellastrom

// One command of the Navigate menu: shows a pane of the workspace window; choosing the pane that
// is already shown changes nothing.
CommandMenuItem {
    id: item

    required property AppModel model
    required property string tab
    property alias shortcut: command.shortcut

    objectName: "menu.navigate." + tab
    action: Action {
        id: command
        text: item.text
        onTriggered: {
            if (item.model.tab !== item.tab)
                item.model.tab = item.tab
        }
    }
}
