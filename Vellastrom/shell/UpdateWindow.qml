import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The updater's own window: checking, up to date, a newer version on offer, its download, the
// verified file ready to install, or what went wrong. Nothing downloaded is ever run: the user
// installs it from the folder with their package manager.
AppWindow {
    id: window

    required property QtObject updater

    objectName: "updateWindow"
    title: qsTr("Software Update")
    width: 480
    height: 300
    minimumWidth: 420
    minimumHeight: 240
    visible: updater.isWindowShown

    onClosing: updater.dismiss()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        PlainLabel {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pointSize: Fonts.headline + 2
            font.weight: Font.DemiBold
            text: {
                switch (window.updater.phaseName) {
                case "checking": return qsTr("Checking for updates…")
                case "upToDate": return qsTr("You’re up to date")
                case "available": return qsTr("Vellastrom %1 is available").arg(Bidi.isolate(window.updater.availableVersion))
                case "downloading": return qsTr("Downloading Vellastrom %1…").arg(Bidi.isolate(window.updater.availableVersion))
                case "downloaded": return qsTr("Vellastrom %1 is ready to install").arg(Bidi.isolate(window.updater.availableVersion))
                case "failed": return qsTr("The update could not be completed")
                default: return ""
                }
            }
        }

        SecondaryLabel {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: {
                switch (window.updater.phaseName) {
                case "upToDate": return qsTr("Vellastrom %1 is the newest version.").arg(window.updater.currentVersion)
                case "available": return qsTr("You have version %1.").arg(window.updater.currentVersion)
                case "downloaded": return qsTr("The download is verified and saved as %1. Install it with your package manager, then restart Vellastrom.").arg(Bidi.isolate(window.updater.downloadedFile))
                case "failed": return window.updater.errorMessage
                default: return ""
                }
            }
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: window.updater.phaseName === "available" && window.updater.releaseNotes.length > 0

            TextArea {
                readOnly: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: window.updater.releaseNotes
            }
        }

        ProgressBar {
            Layout.fillWidth: true
            visible: window.updater.phaseName === "checking" || window.updater.phaseName === "downloading"
            indeterminate: window.updater.phaseName === "checking" || window.updater.bytesTotal <= 0
            value: window.updater.bytesTotal > 0 ? window.updater.bytesReceived / window.updater.bytesTotal : 0
        }

        Item { Layout.fillHeight: true }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8

            Button {
                text: window.updater.phaseName === "available" ? qsTr("Not Now")
                    : window.updater.phaseName === "checking" || window.updater.phaseName === "downloading" ? qsTr("Cancel")
                    : qsTr("Close")
                onClicked: window.close()
            }
            Button {
                objectName: "update.download"
                visible: window.updater.phaseName === "available"
                highlighted: true
                text: qsTr("Download")
                onClicked: window.updater.downloadUpdate()
            }
            Button {
                objectName: "update.showInFolder"
                visible: window.updater.phaseName === "downloaded"
                highlighted: true
                text: qsTr("Show in Folder")
                onClicked: Qt.openUrlExternally(window.updater.downloadFolder)
            }
        }
    }
}
