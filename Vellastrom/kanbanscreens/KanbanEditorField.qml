import QtQuick
import QtQuick.Controls

// A plain-text field of the kanban sheets that grows with its text between a least and a most
// number of lines; past the most it scrolls, keeping the caret in view as a text area in a
// scroll view does.
ScrollView {
    id: field

    property int lines: 1
    property int maximumLines: lines
    property alias text: area.text
    property alias placeholderText: area.placeholderText
    readonly property alias area: area

    readonly property real lineHeight: fontMetrics.lineSpacing

    implicitHeight: Math.min(Math.max(area.contentHeight, lines * lineHeight), maximumLines * lineHeight)
                    + area.topPadding + area.bottomPadding
    contentWidth: availableWidth
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    TextArea {
        id: area
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
    }

    FontMetrics {
        id: fontMetrics
        font: area.font
    }
}
