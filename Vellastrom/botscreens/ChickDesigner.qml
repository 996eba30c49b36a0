import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The chick's sections of the icon editor: the presets, then body, eggshell, face, accessories and
// background. Each control changes one field of the draft's chick.
ColumnLayout {
    id: designer

    required property BotAppearanceDraft draft
    readonly property var chick: draft.appearance.chick

    spacing: 16

    ChickPresetSection {
        Layout.fillWidth: true
        draft: designer.draft
    }

    SettingsSection {
        Layout.fillWidth: true
        header: qsTr("Chick")
        ChickColorRow {
            Layout.fillWidth: true
            draft: designer.draft
            title: qsTr("Body color")
            slot: "body"
            value: designer.chick.body
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        header: qsTr("Eggshell")
        ChickChoicePicker {
            Layout.fillWidth: true
            identifier: "chick.shell"
            title: qsTr("Shell pattern")
            choices: BotIconChoices.shells
            value: designer.chick.shellStyle
            onChosen: key => designer.draft.setChickChoice("shellStyle", key)
        }
        ChickColorRow {
            Layout.fillWidth: true
            draft: designer.draft
            title: qsTr("Eggshell color")
            slot: "shell"
            value: designer.chick.shell
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        header: qsTr("Face")
        ChickChoicePicker {
            Layout.fillWidth: true
            identifier: "chick.expression"
            title: qsTr("Expression")
            choices: BotIconChoices.expressions
            value: designer.chick.expression
            onChosen: key => designer.draft.setChickChoice("expression", key)
        }
        ChickChoicePicker {
            Layout.fillWidth: true
            identifier: "chick.beak"
            title: qsTr("Beak shape")
            choices: BotIconChoices.beaks
            value: designer.chick.beakStyle
            onChosen: key => designer.draft.setChickChoice("beakStyle", key)
        }
        Switch {
            objectName: "chick.cheeks"
            Layout.fillWidth: true
            text: qsTr("Rosy cheeks")
            checked: designer.chick.cheeks
            onToggled: designer.draft.setCheeks(checked)
        }
        ChickColorRow {
            Layout.fillWidth: true
            draft: designer.draft
            title: qsTr("Eye color")
            slot: "eyes"
            value: designer.chick.eyes
        }
        ChickColorRow {
            Layout.fillWidth: true
            draft: designer.draft
            title: qsTr("Beak color")
            slot: "beak"
            value: designer.chick.beak
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        header: qsTr("Accessories")
        ChickChoicePicker {
            Layout.fillWidth: true
            identifier: "chick.accessory"
            title: qsTr("Accessory")
            choices: BotIconChoices.accessories
            value: designer.chick.accessory
            onChosen: key => designer.draft.setChickChoice("accessory", key)
        }
        ChickColorRow {
            Layout.fillWidth: true
            draft: designer.draft
            title: qsTr("Accessory and cheek color")
            slot: "accent"
            value: designer.chick.accent
        }
    }

    SettingsSection {
        Layout.fillWidth: true
        header: qsTr("Background")
        ChickChoicePicker {
            Layout.fillWidth: true
            identifier: "chick.background"
            title: qsTr("Background style")
            choices: BotIconChoices.backdrops
            value: designer.chick.backdrop
            onChosen: key => designer.draft.setChickChoice("backdrop", key)
        }
        ChickColorRow {
            Layout.fillWidth: true
            draft: designer.draft
            title: qsTr("Background color")
            slot: "background"
            value: designer.chick.background
        }
    }
}
