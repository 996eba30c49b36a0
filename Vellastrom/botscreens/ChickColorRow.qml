import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Vellastrom

// One colour of the chick (`slot` of the draft's chick): its title with a button that opens the
// colour picker, and the palette's swatches, the one equal to `value` checked.
ColumnLayout {
    id: row

    required property BotAppearanceDraft draft
    property string title
    property string slot
    property int value

    spacing: 6

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        Label {
            Layout.fillWidth: true
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
        }
        Button {
            objectName: "chick.color." + row.slot + ".custom"
            text: qsTr("Custom…")
            Accessible.name: row.title
            Accessible.description: qsTr("Custom color")
            onClicked: if (row.draft.canOpenDialog("ColorDialog")) picker.open()
            contentItem: RowLayout {
                spacing: 8
                Rectangle {
                    Layout.preferredWidth: 14
                    Layout.preferredHeight: 14
                    radius: 7
                    color: Qt.rgba(((row.value >> 16) & 255) / 255, ((row.value >> 8) & 255) / 255, (row.value & 255) / 255, 1)
                    border.color: Qt.rgba(row.palette.windowText.r, row.palette.windowText.g, row.palette.windowText.b, 0.25)
                    border.width: 0.5
                }
                Label {
                    text: qsTr("Custom…")
                    textFormat: Text.PlainText
                }
            }
        }
    }

    // Cells of 44 points, a little narrower where that keeps the twelve on one line.
    Flow {
        id: swatches
        readonly property real cell: Math.max(36, Math.min(44, Math.floor(width / 12)))
        Layout.fillWidth: true
        Layout.topMargin: 2
        Layout.bottomMargin: 2
        spacing: 0

        Repeater {
            model: BotIconChoices.palette

            AbstractButton {
                id: swatch
                required property var modelData
                readonly property bool selected: row.value === modelData.rgb
                objectName: "chick.color." + row.slot + "." + modelData.rgb
                width: swatches.cell
                height: 44
                Accessible.name: modelData.name
                Accessible.checkable: true
                Accessible.checked: selected
                onClicked: row.draft.setChickColor(row.slot, modelData.rgb)

                contentItem: Item {
                    Rectangle {
                        anchors.centerIn: parent
                        width: 26
                        height: 26
                        radius: 13
                        color: Qt.rgba(((swatch.modelData.rgb >> 16) & 255) / 255, ((swatch.modelData.rgb >> 8) & 255) / 255,
                            (swatch.modelData.rgb & 255) / 255, 1)
                        border.width: 0.5
                        border.color: Qt.rgba(row.palette.windowText.r, row.palette.windowText.g, row.palette.windowText.b, 0.15)
                    }
                    SymbolIcon {
                        anchors.centerIn: parent
                        width: 12
                        height: 12
                        visible: swatch.selected
                        name: "checkmark"
                        color: swatch.modelData.whiteCheckmark ? "white" : "black"
                    }
                }
                background: Rectangle {
                    color: "transparent"
                    radius: 8
                    border.width: swatch.visualFocus ? 2 : 0
                    border.color: swatch.palette.highlight
                }
            }
        }
    }

    ColorDialog {
        id: picker
        objectName: "chick.color." + row.slot + ".dialog"
        title: row.title
        selectedColor: Qt.rgba(((row.value >> 16) & 255) / 255, ((row.value >> 8) & 255) / 255, (row.value & 255) / 255, 1)
        onAccepted: row.draft.setCustomChickColor(row.slot, selectedColor)
    }
}
