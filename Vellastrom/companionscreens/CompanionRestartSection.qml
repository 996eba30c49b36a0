import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// Restarts the server's gateway and dashboard, each after a confirmation, with the progress, a
// Cancel while one runs, and the outcome. Nothing starts while the companion is busy.
SettingsSection {
    id: section

    required property CompanionSettings settings

    header: qsTr("Restart Voderi")
    footer: qsTr("After installing or updating the plugin, restart the gateway and dashboard to load it in both services. Restarting interrupts active agent work and briefly disconnects the app.")

    // A Row, not a RowLayout: nested in the panel's layout, a RowLayout left both buttons at its
    // start when they became visible while the pane was hidden (another settings tab shown).
    Row {
        spacing: 8

        SymbolButton {
            objectName: "companion.restartGateway"
            enabled: !section.settings.busy
            text: qsTr("Restart gateway")
            symbol: "arrow.clockwise"
            onClicked: gatewayConfirmation.open()
        }
        SymbolButton {
            objectName: "companion.restartDashboard"
            visible: section.settings.offersDashboardRestart
            enabled: !section.settings.busy
            text: qsTr("Restart dashboard")
            symbol: "arrow.clockwise"
            onClicked: dashboardConfirmation.open()
        }
    }
    SecondaryLabel {
        objectName: "companion.restartUnavailable"
        Layout.fillWidth: true
        visible: !section.settings.offersDashboardRestart
        // The restart plan's reason comes from the server.
        plainText: section.settings.restartUnavailableText
        wrapMode: Text.Wrap
        opacity: section.settings.busy ? 0.5 : 1
    }
    RowLayout {
        Layout.fillWidth: true
        visible: section.settings.restartProgress !== null
        spacing: 8

        ActivityRow {
            objectName: "companion.restartProgress"
            Layout.fillWidth: true
            text: section.settings.restartProgress !== null ? section.settings.restartProgress : ""
        }
        Button {
            objectName: "companion.restart.cancel"
            text: qsTr("Cancel")
            onClicked: section.settings.cancelOperation()
        }
    }
    SymbolLabel {
        objectName: "companion.restartNotice"
        Layout.fillWidth: true
        visible: section.settings.restartNotice !== null
        symbol: "checkmark.circle"
        text: section.settings.restartNotice !== null ? section.settings.restartNotice : ""
        color: SystemColor.named("green")
    }
    ErrorText {
        objectName: "companion.restartError"
        Layout.fillWidth: true
        visible: section.settings.restartError !== null
        text: section.settings.restartError !== null ? section.settings.restartError : ""
    }

    ConfirmationAlert {
        id: gatewayConfirmation
        objectName: "companion.gatewayConfirmation"
        title: qsTr("Restart gateway?")
        message: qsTr("Restart this server’s default gateway to load the plugin. Active agent work may be interrupted.")
        confirmText: qsTr("Restart")
        confirmName: "companion.restartGateway.confirm"
        destructive: true
        onConfirmed: section.settings.restartGateway()
    }
    ConfirmationAlert {
        id: dashboardConfirmation
        objectName: "companion.dashboardConfirmation"
        title: qsTr("Restart dashboard?")
        message: qsTr("Restart the dashboard service to load the plugin. The app will reconnect and verify that the new process is running. Active dashboard sessions may be interrupted.")
        confirmText: qsTr("Restart")
        confirmName: "companion.restartDashboard.confirm"
        destructive: true
        onConfirmed: section.settings.restartDashboard()
    }
}
