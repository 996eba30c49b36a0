import QtQuick
import QtQuick.Layouts
import Vellastrom

// A section of the task detail holding one selectable text; shown only while `shown`.
SettingsSection {
    id: section

    property bool shown
    property string text
    property color textColor: palette.windowText

    Layout.fillWidth: true
    visible: shown

    KanbanDetailText {
        objectName: section.objectName.length > 0 ? section.objectName + ".text" : ""
        Layout.fillWidth: true
        text: section.text
        color: section.textColor
    }
}
