import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The companion plugin on this server: the loaded and installed versions, what must restart,
// the installation's progress, whether the plugin is current, and the ways to install, update or
// upgrade it by hand and to read it again.
SettingsSection {
    id: section

    required property CompanionSettings settings

    // Asks to install or update (the pane confirms first).
    signal install()

    header: qsTr("Voderi plugin")

    LabeledRow {
        objectName: "companion.version"
        Layout.fillWidth: true
        visible: section.settings.capabilitiesLoaded
        label: qsTr("Loaded version")
        value: section.settings.loadedVersion
    }
    SymbolLabel {
        objectName: "companion.connected"
        Layout.fillWidth: true
        visible: section.settings.capabilitiesLoaded
        symbol: "checkmark.circle.fill"
        text: qsTr("Connected")
        color: SystemColor.named("green")
    }
    LabeledRow {
        objectName: "companion.installedVersion"
        Layout.fillWidth: true
        visible: section.settings.installedVersion !== null
        label: qsTr("Installed version")
        value: section.settings.installedVersion !== null ? section.settings.installedVersion : ""
    }
    Label {
        objectName: "companion.restartNeeded"
        Layout.fillWidth: true
        visible: text.length > 0
        text: section.settings.restartNeededText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
    SecondaryLabel {
        objectName: "companion.invitation"
        Layout.fillWidth: true
        visible: section.settings.showsInstallInvitation
        text: qsTr("Add job delivery, icon sync and notifications to this server.")
        wrapMode: Text.Wrap
    }
    RowLayout {
        Layout.fillWidth: true
        visible: section.settings.installationProgress !== null
        spacing: 8

        ActivityRow {
            objectName: "companion.installationProgress"
            Layout.fillWidth: true
            text: section.settings.installationProgress !== null ? section.settings.installationProgress : ""
        }
        Button {
            objectName: "companion.install.cancel"
            text: qsTr("Cancel")
            onClicked: section.settings.cancelOperation()
        }
    }
    Label {
        objectName: "companion.updateNeeded"
        Layout.fillWidth: true
        visible: section.settings.asksForUpdate
        text: qsTr("Update the plugin to enable the latest Vellastrom integration features.")
        wrapMode: Text.Wrap
    }
    SymbolLabel {
        objectName: "companion.channelReady"
        Layout.fillWidth: true
        visible: section.settings.channelReady
        symbol: "paperplane"
        text: qsTr("Job delivery channel available")
    }
    Label {
        objectName: "companion.bootstrapRequired"
        Layout.fillWidth: true
        visible: section.settings.needsBootstrap
        text: qsTr("This older plugin needs a one-time server command. Voderi’s HTTP installer cannot approve dependencies when replacing it. Run this on the Voderi host, restart its dashboard, then check connection. Future updates work here.")
        wrapMode: Text.Wrap
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: command.implicitHeight + 12
        visible: section.settings.needsBootstrap
        radius: 4
        color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.06)
        border.color: palette.mid
        border.width: 1

        TextEdit {
            id: command
            objectName: "companion.bootstrapCommand"
            anchors.fill: parent
            anchors.margins: 6
            text: section.settings.upgradeCommand
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
            color: palette.windowText
            selectionColor: palette.highlight
            selectedTextColor: palette.highlightedText
            font.family: "monospace"
            font.pointSize: Fonts.caption
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        SymbolButton {
            objectName: "companion.bootstrapCopy"
            visible: section.settings.needsBootstrap
            text: qsTr("Copy upgrade command")
            symbol: "doc.on.doc"
            onClicked: section.settings.copyUpgradeCommand()
        }
        SymbolButton {
            objectName: "companion.install"
            visible: !section.settings.needsBootstrap
            enabled: !section.settings.busy
            text: section.settings.installButtonText
            symbol: "puzzlepiece.extension"
            onClicked: section.install()
        }
        SymbolButton {
            objectName: "companion.refresh"
            enabled: !section.settings.busy
            text: qsTr("Check connection")
            symbol: "arrow.clockwise"
            onClicked: section.settings.checkConnection()
        }
        Item { Layout.fillWidth: true }
    }
}
