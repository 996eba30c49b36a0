import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Vellastrom

// Encrypted notifications from this server on this computer: what the loaded plugin offers, the
// switch (asking first over plain http), how turning on stands, the notification service's last
// outcome and the last failure.
SettingsSection {
    id: section

    required property ServerWorkspace server

    header: qsTr("Notifications")
    footer: qsTr("Voderi encrypts events for this device and signs them with its paired notification identity. Private decryption keys stay in the device keyring. A notification extension decrypts before display; if unavailable, only a generic encrypted-notification alert appears. Use HTTPS for the initial key exchange. The app authorizes this Voderi server to notify this device automatically. No relay configuration is needed on Voderi. Push service signing credentials stay in the relay.")

    CompanionNotifications {
        id: notifications
        server: section.server
        shown: section.visible && section.Window.window !== null && section.Window.window.visible
    }

    SymbolLabel {
        objectName: "companion.missingPreview"
        Layout.fillWidth: true
        visible: notifications.missingPreview
        symbol: "arrow.triangle.2.circlepath"
        text: qsTr("The loaded plugin does not include reply previews. Update the plugin and restart Voderi, even if its version number looks current.")
        color: SystemColor.named("orange")
    }
    SymbolLabel {
        objectName: "companion.desktopActivity"
        Layout.fillWidth: true
        visible: notifications.pausesForDesktop
        symbol: "desktopcomputer"
        text: qsTr("Phone notifications pause while Vellastrom is active on a computer signed in to this Voderi account.")
        opacity: 0.62
    }
    Switch {
        objectName: "companion.notifications"
        Layout.fillWidth: true
        text: qsTr("Notifications on this device")
        checked: notifications.notificationsEnabled
        enabled: !notifications.isRegistering
        // The switch shows the model's state: the model turns it once it has done so.
        onToggled: {
            const wanted = checked
            checked = Qt.binding(() => notifications.notificationsEnabled)
            if (wanted && notifications.needsPlainHttpConfirmation)
                plainHttpConfirmation.open()
            else
                notifications.setEnabled(wanted)
        }
    }
    SymbolLabel {
        objectName: "companion.deviceRegistered"
        Layout.fillWidth: true
        visible: notifications.status === "registered"
        symbol: "checkmark.circle"
        text: qsTr("Notifications ready")
    }
    ActivityRow {
        objectName: "companion.verifying"
        Layout.fillWidth: true
        visible: notifications.status === "verifying"
        text: qsTr("Verifying notifications…")
    }
    SecondaryLabel {
        objectName: "companion.waitingForToken"
        Layout.fillWidth: true
        visible: notifications.status === "waitingForToken"
        text: qsTr("Waiting for push service registration…")
        wrapMode: Text.Wrap
    }
    SecondaryLabel {
        objectName: "companion.automaticRelay"
        Layout.fillWidth: true
        visible: notifications.automaticRelay
        text: qsTr("Notification setup is automatic. Keep Vellastrom open while this device is verified.")
        wrapMode: Text.Wrap
    }
    CompanionDecryptionOutcome {
        objectName: "companion.notificationDecryption"
        Layout.fillWidth: true
        visible: notifications.decryptionText.length > 0 || notifications.showsDecryptionHint
        outcome: notifications.decryptionText
        age: notifications.decryptionAge
    }
    PlainLabel {
        objectName: "companion.notificationError"
        Layout.fillWidth: true
        visible: notifications.errorText !== null
        plainText: notifications.errorText !== null ? notifications.errorText : ""
        wrapMode: Text.Wrap
        color: SystemColor.named("orange")
    }

    ConfirmationAlert {
        id: plainHttpConfirmation
        objectName: "companion.plainHttpConfirmation"
        title: qsTr("Turn On Notifications Without HTTPS?")
        message: qsTr("This server is reached over plain HTTP. Its notification signing key is trusted the first time it is seen, so someone on the network could pair their own key now and send notifications that look verified. Turn notifications on only on a network you trust, or connect to this server over HTTPS first.")
        confirmText: qsTr("Turn On")
        confirmName: "companion.plainHttp.confirm"
        onConfirmed: notifications.setEnabled(true, true)
    }
}
