import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The icon editor's header: the edited icon at 112 points, the bot's name beside it and, for a
// chick, "Surprise me".
Pane {
    id: header

    property var appearance
    property string name
    // What a screen reader says for the icon.
    property string description

    signal shuffle()

    leftPadding: 24
    rightPadding: 24
    topPadding: 16
    bottomPadding: 16
    background: Rectangle {
        color: DesignPalette.dark ? Qt.lighter(header.palette.window, 1.2) : Qt.darker(header.palette.window, 1.03)
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: header.palette.mid
            opacity: 0.4
        }
    }

    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 20

        BotIconView {
            objectName: "botIcon.preview"
            Layout.preferredWidth: 112 + 2 * overhang
            Layout.preferredHeight: 112 + 2 * overhang
            framed: true
            cornerRadius: 34
            appearance: header.appearance
            dark: DesignPalette.dark
            windowColor: header.palette.window
            secondaryColor: Qt.rgba(header.palette.windowText.r, header.palette.windowText.g, header.palette.windowText.b, 0.62)
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("Avatar preview")
            Accessible.description: header.description
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            spacing: 10

            PlainLabel {
                objectName: "botIcon.name"
                Layout.fillWidth: true
                plainText: header.name
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pointSize: Fonts.headline + 2
                font.weight: Font.DemiBold
            }
            SecondaryLabel {
                Layout.fillWidth: true
                visible: header.appearance.style === "chick"
                text: qsTr("Your own Vellastrom")
                textFormat: Text.PlainText
                font.pointSize: Fonts.caption
            }
            Button {
                objectName: "chick.shuffle"
                visible: header.appearance.style === "chick"
                text: qsTr("Surprise me")
                icon.source: DesignPalette.symbolSource("shuffle", palette.buttonText)
                icon.color: palette.buttonText
                icon.width: 14
                icon.height: 14
                onClicked: header.shuffle()
            }
        }
    }
}
