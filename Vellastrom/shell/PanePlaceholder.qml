import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// Stands for a pane that this version of the application does not have yet.
Item {
    id: placeholder

    property string title
    property string symbol: "sparkles"

    VoderiCanvas {}

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 360)
        spacing: 10

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            name: placeholder.symbol
            color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.45)
        }
        Label {
            Layout.fillWidth: true
            text: placeholder.title
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pointSize: Fonts.title
            font.weight: Font.DemiBold
        }
        SecondaryLabel {
            Layout.fillWidth: true
            text: qsTr("Coming in a later version of Vellastrom.")
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}
