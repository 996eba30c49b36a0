import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Vellastrom

// The companion pane of the settings window for one server: the plugin's installation, its
// failures, the restarts, the bot icons' synchronisation and where the plugin comes from. The
// companion is read again whenever the pane comes on screen.
Pane {
    id: pane

    required property ServerWorkspace server

    // Whether the install confirmation asks for an update.
    property bool updatesPlugin: false
    readonly property bool onScreen: visible && Window.window !== null && Window.window.visible

    padding: 0
    background: VoderiCanvas {}

    onOnScreenChanged: onScreen ? settings.shown() : settings.hidden()
    Component.onCompleted: if (onScreen) settings.shown()

    CompanionSettings {
        id: settings
        server: pane.server
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            x: 24
            width: scroll.availableWidth - 48
            spacing: 18

            Label {
                Layout.fillWidth: true
                Layout.topMargin: 18
                text: qsTr("Vellastrom plugin")
                font.pointSize: Fonts.title
                font.weight: Font.DemiBold
            }

            CompanionInstallationSection {
                Layout.fillWidth: true
                settings: settings
                onInstall: {
                    pane.updatesPlugin = settings.capabilitiesLoaded
                    installConfirmation.title = settings.confirmationTitle(pane.updatesPlugin)
                    installConfirmation.message = settings.confirmationMessage(pane.updatesPlugin)
                    installConfirmation.confirmText = settings.confirmationButton(pane.updatesPlugin)
                    installConfirmation.open()
                }
            }

            SettingsSection {
                Layout.fillWidth: true
                visible: settings.errorText !== null

                ErrorText {
                    objectName: "companion.error"
                    Layout.fillWidth: true
                    text: settings.errorText !== null ? settings.errorText : ""
                }
            }

            CompanionRestartSection {
                Layout.fillWidth: true
                visible: settings.capabilitiesLoaded
                settings: settings
            }

            AvatarSyncSection {
                Layout.fillWidth: true
                visible: settings.capabilitiesLoaded
                settings: settings
            }

            CompanionNotificationSection {
                Layout.fillWidth: true
                visible: settings.capabilitiesLoaded
                server: pane.server
            }

            SettingsSection {
                Layout.fillWidth: true
                footer: qsTr("Icon settings stay on your Voderi server. Notification events and chat routing are encrypted for this device before they reach the relay. The relay receives ciphertext and a generic fallback alert.")

                Label {
                    objectName: "companion.source"
                    text: "<a href=\"source\">" + qsTr("Plugin source") + "</a>"
                    textFormat: Text.StyledText
                    linkColor: palette.link
                    onLinkActivated: settings.openPluginSource()

                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                    }
                }
            }

            Item { Layout.preferredHeight: 2 }
        }
    }

    ConfirmationAlert {
        id: installConfirmation
        objectName: "companion.installConfirmation"
        confirmName: "companion.install.confirm"
        onConfirmed: settings.install(pane.updatesPlugin)
    }
}
