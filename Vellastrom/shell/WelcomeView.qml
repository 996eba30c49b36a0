import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// The first screen without a server: connect one, or explore the preview.
Item {
    id: view

    required property AppModel model

    VoderiCanvas {}

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 26

            Item { Layout.preferredHeight: 30 }

            Image {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 112
                Layout.preferredHeight: 112
                source: "qrc:/Vellastrom/shell/assets/VellastromLogo.svg"
                sourceSize: Qt.size(224, 224)
                fillMode: Image.PreserveAspectFit
                cache: false
                Accessible.ignored: true
            }

            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Vellastrom"
                font.pointSize: Fonts.title
                font.weight: Font.DemiBold
            }

            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.leftMargin: 30
                Layout.rightMargin: 30
                spacing: 12

                Label {
                    Layout.fillWidth: true
                    text: qsTr("A little space for\nyour next big idea.")
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pointSize: Fonts.largeTitle
                    font.weight: Font.DemiBold
                }
                SecondaryLabel {
                    Layout.fillWidth: true
                    text: qsTr("Your Voderi agents, at home on your desktop.")
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }

            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 14

                ProminentButton {
                    objectName: "welcome.connect"
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Connect your server")
                    symbol: "plus"
                    onClicked: view.model.showingSettings = true
                }
                Button {
                    objectName: "welcome.preview"
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Explore a preview")
                    flat: true
                    opacity: 0.7
                    onClicked: view.model.enterPreview()
                }
            }

            Item { Layout.preferredHeight: 30 }
        }
    }
}
