import QtQuick
import QtQuick.Controls
import Vellastrom

// A PDF's pages one below the other, as wide as the view allows; each page is drawn when it comes
// into sight.
ListView {
    id: view

    required property PdfPages pages

    objectName: "attachment.preview.pdf"
    clip: true
    spacing: 12
    topMargin: 16
    bottomMargin: 16
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
    model: pages

    delegate: Item {
        id: page

        required property int index
        required property real aspectRatio

        width: view.width
        height: pageView.height

        PdfPageView {
            id: pageView
            objectName: "attachment.preview.pdf.page." + page.index
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.max(1, Math.min(view.width - 32, 900))
            height: Math.round(width * page.aspectRatio)
            pages: view.pages
            page: page.index
        }
        Rectangle {
            anchors.fill: pageView
            visible: !pageView.isDrawn
            color: "white"
            border.color: Qt.rgba(0, 0, 0, 0.15)
        }
    }
}
