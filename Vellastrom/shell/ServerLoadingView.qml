import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// While the current server has no selected bot: its bots loading, the failure, or no bots at all.
Item {
    id: view

    required property AppModel model
    required property ServerWorkspace server

    VoderiCanvas {}

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 60, 520)
        spacing: 20

        Image {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 96
            Layout.preferredHeight: 96
            source: "qrc:/Vellastrom/shell/assets/VellastromLogo.svg"
            sourceSize: Qt.size(192, 192)
            fillMode: Image.PreserveAspectFit
            cache: false
            Accessible.ignored: true
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Vellastrom"
            font.pointSize: Fonts.largeTitle
            font.weight: Font.DemiBold
        }
        PlainLabel {
            objectName: "loading.connectionName"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: parent.width
            plainText: view.server.name
            elide: Text.ElideRight
            font.pointSize: Fonts.headline
            font.weight: Font.DemiBold
        }

        RowLayout {
            objectName: "loading.progress"
            Layout.alignment: Qt.AlignHCenter
            visible: view.server.isLoading
            spacing: 8

            BusyIndicator {
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
                running: parent.visible
            }
            Label {
                text: qsTr("Loading your agents…")
            }
        }
        SecondaryLabel {
            objectName: "loading.error"
            Layout.fillWidth: true
            visible: !view.server.isLoading && view.server.error !== undefined && view.server.error !== null
            plainText: visible ? String(view.server.error) : ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        SecondaryLabel {
            objectName: "loading.empty"
            Layout.alignment: Qt.AlignHCenter
            visible: !view.server.isLoading && (view.server.error === undefined || view.server.error === null)
            text: qsTr("No agent profiles are available on this server.")
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter

            Button {
                objectName: "loading.retry"
                text: qsTr("Retry")
                enabled: !view.server.isLoading
                onClicked: view.server.refreshProfiles(false)
            }
            Button {
                objectName: "loading.connectionSettings"
                text: qsTr("Connection settings")
                onClicked: view.model.showingSettings = true
            }
        }
    }
}
