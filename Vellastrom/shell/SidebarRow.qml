import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// One row of the sidebar list: a symbol and a title, marked while its pane is shown.
ItemDelegate {
    id: row

    property string symbol
    property bool selected

    highlighted: selected
    leftPadding: 10
    topPadding: 6
    bottomPadding: 6
    background: Rectangle {
        radius: 6
        color: row.selected ? row.palette.highlight : row.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.15) : "transparent"
    }
    contentItem: RowLayout {
        spacing: 8
        SymbolIcon {
            name: row.symbol
            color: row.selected ? row.palette.highlightedText : row.palette.highlight
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
        }
        Label {
            Layout.fillWidth: true
            text: row.text
            color: row.selected ? row.palette.highlightedText : row.palette.windowText
            elide: Text.ElideRight
        }
    }
}
