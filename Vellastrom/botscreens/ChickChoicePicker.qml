import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// One choice of the chick: its title and a menu of the choices ({key, text}), showing `value`.
// Choosing one tells `chosen` its key; the shown choice follows `value` only. The menu's
// objectName is `identifier`; each entry's is that, a dot and the entry's key.
RowLayout {
    id: picker

    property string identifier
    property string title
    property var choices: []
    property string value

    signal chosen(string key)

    spacing: 12

    Label {
        Layout.fillWidth: true
        text: picker.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
    }
    ComboBox {
        id: box
        objectName: picker.identifier
        Layout.preferredWidth: 170
        model: picker.choices
        textRole: "text"
        valueRole: "key"
        currentIndex: count > 0 ? indexOfValue(picker.value) : -1
        onActivated: picker.chosen(currentValue)
        Accessible.name: picker.title

        delegate: ItemDelegate {
            required property var modelData
            required property int index
            objectName: picker.identifier + "." + modelData.key
            width: box.width
            text: modelData.text
            highlighted: box.highlightedIndex === index
        }
    }
}
