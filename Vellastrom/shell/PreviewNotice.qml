import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The banner that says preview mode shows sample data, with a way to connect a real server.
Pane {
    id: notice

    required property AppModel model

    leftPadding: 20
    rightPadding: 20
    topPadding: 10
    bottomPadding: 10
    font.pointSize: Fonts.caption
    background: Rectangle {
        color: Qt.rgba(notice.palette.window.r, notice.palette.window.g, notice.palette.window.b, 0.85)
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: notice.palette.mid
            opacity: 0.5
        }
    }

    RowLayout {
        anchors.fill: parent

        SymbolIcon {
            name: "eye"
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
        }
        Label {
            text: qsTr("Preview · sample conversations")
            font: notice.font
        }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "preview.connect"
            text: qsTr("Connect")
            font: notice.font
            onClicked: notice.model.showingSettings = true
        }
    }
}
