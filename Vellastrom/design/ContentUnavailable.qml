import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// Stands where a pane has nothing to show: a muted symbol, a title and an optional description.
// It takes no clicks.
ColumnLayout {
    id: view

    property string title
    property string symbol
    property string description

    spacing: 8

    SymbolIcon {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 36
        Layout.preferredHeight: 36
        visible: view.symbol.length > 0
        name: view.symbol
        color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.45)
    }
    PlainLabel {
        Layout.fillWidth: true
        plainText: view.title
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.pointSize: Fonts.headline + 3
        font.weight: Font.DemiBold
    }
    SecondaryLabel {
        Layout.fillWidth: true
        visible: view.description.length > 0
        plainText: view.description
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}
