import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// "Start with a chick": the ready-made chicks; one replaces the whole chick, and the one the
// chick equals in every field is outlined.
SettingsSection {
    id: section

    required property BotAppearanceDraft draft

    header: qsTr("Start with a chick")

    Flow {
        Layout.fillWidth: true
        Layout.topMargin: 3
        Layout.bottomMargin: 3
        spacing: 14

        Repeater {
            model: BotIconChoices.presets

            AbstractButton {
                id: preset
                required property var modelData
                readonly property bool selected: section.draft.selectedPreset === modelData.key
                objectName: "chick.preset." + modelData.key
                width: 72
                height: column.implicitHeight
                Accessible.name: modelData.text
                Accessible.checkable: true
                Accessible.checked: selected
                onClicked: section.draft.applyPreset(modelData.key)

                contentItem: ColumnLayout {
                    id: column
                    spacing: 6

                    ChickAvatarView {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: 64
                        Layout.preferredHeight: 64
                        cornerRadius: 20
                        avatar: BotIconChoices.presetAvatar(preset.modelData.key)

                        Rectangle {
                            anchors.fill: parent
                            radius: 20
                            color: "transparent"
                            border.width: 2
                            border.color: preset.selected ? preset.palette.highlight : "transparent"
                        }
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: preset.modelData.text
                        textFormat: Text.PlainText
                        font.pointSize: Fonts.caption
                    }
                }
                background: Item {}
            }
        }
    }
}
