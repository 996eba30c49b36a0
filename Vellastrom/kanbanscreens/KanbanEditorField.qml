import QtQuick
import QtQuick.Controls

// A plain-text field of the task editor that grows with its text between a least and a most
// number of lines.
TextArea {
    id: field

    property int lines: 1
    property int maximumLines: lines

    readonly property real lineHeight: fontMetrics.lineSpacing

    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    implicitHeight: Math.min(Math.max(contentHeight, lines * lineHeight), maximumLines * lineHeight) + topPadding
                    + bottomPadding

    FontMetrics {
        id: fontMetrics
        font: field.font
    }
}
