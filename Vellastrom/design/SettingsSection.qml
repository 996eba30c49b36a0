import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// One group of a settings form: an optional header, its rows on a rounded panel, an optional
// footer below.
ColumnLayout {
    id: section

    property string header
    property string footer
    default property alias rows: panelRows.data

    spacing: 6

    SecondaryLabel {
        Layout.fillWidth: true
        Layout.leftMargin: 4
        visible: section.header.length > 0
        plainText: section.header
        elide: Text.ElideRight
        font.weight: Font.DemiBold
    }
    Pane {
        Layout.fillWidth: true
        padding: 14
        background: Rectangle {
            radius: 8
            color: DesignPalette.dark ? Qt.lighter(section.palette.window, 1.35) : Qt.darker(section.palette.window, 1.035)
            border.color: section.palette.mid
            border.width: DesignPalette.dark ? 0 : 1
            opacity: 0.95
        }

        ColumnLayout {
            id: panelRows
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 10
        }
    }
    SecondaryLabel {
        Layout.fillWidth: true
        Layout.leftMargin: 4
        visible: section.footer.length > 0
        plainText: section.footer
        wrapMode: Text.Wrap
        font.pointSize: Fonts.caption
    }
}
