import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The Servers pane until its full form arrives: add a server through the connection editor.
Item {
    id: pane

    required property AppModel model

    VoderiCanvas {}

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 60, 420)
        spacing: 14

        Label {
            Layout.fillWidth: true
            text: qsTr("Server connections")
            font.pointSize: Fonts.headline
            font.weight: Font.DemiBold
        }
        SecondaryLabel {
            Layout.fillWidth: true
            text: qsTr("Add a Voderi dashboard to get started.")
            wrapMode: Text.Wrap
        }
    }
}
