import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The General settings pane: about the application, preview mode, the user guide's page on the
// dashboard, and the software-update preferences.
Pane {
    id: pane

    required property AppModel model
    required property AppUpdater updater

    padding: 0
    background: VoderiCanvas {}

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            x: 24
            width: scroll.availableWidth - 48
            spacing: 18

            Item { Layout.preferredHeight: 2 }

            SettingsSection {
                Layout.fillWidth: true

                RowLayout {
                    spacing: 12

                    Image {
                        Layout.preferredWidth: 40
                        Layout.preferredHeight: 40
                        source: "qrc:/Vellastrom/shell/assets/VellastromLogo.svg"
                        sourceSize: Qt.size(80, 80)
                        Accessible.ignored: true
                    }
                    ColumnLayout {
                        spacing: 3

                        Label {
                            text: "Vellastrom"
                            font.pointSize: Fonts.headline
                            font.weight: Font.DemiBold
                        }
                        SecondaryLabel {
                            objectName: "settings.general.version"
                            text: AboutInfo.versionLine
                            textFormat: Text.PlainText
                        }
                    }
                }
                Button {
                    objectName: "settings.general.preview"
                    text: pane.model.isPreview ? qsTr("Leave preview") : qsTr("Explore a preview")
                    onClicked: pane.model.isPreview ? pane.model.exitPreview() : pane.model.enterPreview()
                }
                Label {
                    objectName: "settings.general.guide"
                    visible: AboutInfo.dashboardGuideURL.toString().length > 0
                    text: "<a href=\"guide\">" + qsTr("Voderi dashboard guide") + "</a>"
                    textFormat: Text.StyledText
                    linkColor: palette.link
                    onLinkActivated: Qt.openUrlExternally(AboutInfo.dashboardGuideURL)

                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                    }
                }
            }

            SettingsSection {
                Layout.fillWidth: true
                header: qsTr("Software updates")
                footer: qsTr("Downloaded updates are verified, then installed by you with your package manager. Your update preferences are saved on this computer.")

                CheckBox {
                    objectName: "app.automaticUpdateChecks"
                    text: qsTr("Automatically check for updates")
                    checked: pane.updater.automaticallyChecksForUpdates
                    onToggled: pane.updater.automaticallyChecksForUpdates = checked
                }
                CheckBox {
                    objectName: "app.automaticUpdateDownloads"
                    text: qsTr("Automatically download updates")
                    enabled: pane.updater.automaticallyChecksForUpdates
                    checked: pane.updater.automaticallyDownloadsUpdates
                    onToggled: pane.updater.automaticallyDownloadsUpdates = checked
                }
                Button {
                    objectName: "app.checkForUpdates"
                    text: qsTr("Check for Updates…")
                    enabled: pane.updater.canCheckForUpdates
                    onClicked: pane.updater.checkForUpdates()
                }
            }

            Item { Layout.preferredHeight: 2 }
        }
    }
}
