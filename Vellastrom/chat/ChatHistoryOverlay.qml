import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vellastrom

// What lies over the transcript: a failed history load (a banner over messages, or the empty
// state of a chat without them), the spinner while the history loads, or the welcome of an
// empty chat. Only the banner and the empty state take clicks. The banner covers nothing: the
// screen keeps bannerRoom free for it above the transcript.
Item {
    id: overlay

    property bool hasMessages
    property bool isSending
    property bool isLoading
    property var error
    property string profileName
    property string profileID
    property BotAppearanceStore appearances

    signal retry()

    readonly property string overlayCase: ChatRules.overlayCase(hasMessages, isSending, isLoading, error)
    readonly property string errorText: error !== undefined && error !== null ? String(error) : ""
    // The height the banner takes at the top, with its margins; 0 while it is not shown.
    readonly property real bannerRoom: banner.visible ? banner.height + 2 * banner.anchors.topMargin : 0

    objectName: "chat.history"

    Rectangle {
        id: banner
        objectName: "chat.history.banner"
        visible: overlay.overlayCase === "errorBanner"
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: 12
        width: Math.min(parent.width - 24, bannerRow.implicitWidth + 24)
        height: bannerRow.implicitHeight + 24
        radius: 12
        color: palette.base
        border.width: 1
        border.color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.12)

        RowLayout {
            id: bannerRow
            anchors.fill: parent
            anchors.margins: 12
            spacing: 12
            SymbolIcon { name: "exclamationmark.arrow.triangle.2.circlepath" }
            PlainLabel {
                Layout.fillWidth: true
                Layout.maximumWidth: 520
                plainText: overlay.errorText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            Button {
                objectName: "chat.history.retry"
                visible: overlay.overlayCase === "errorBanner"
                text: qsTr("Retry")
                onClicked: overlay.retry()
            }
        }
    }

    ColumnLayout {
        objectName: "chat.history.empty"
        visible: overlay.overlayCase === "emptyState"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 10

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 36
            implicitHeight: 36
            name: "bubble.left.and.bubble.right"
            color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.45)
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Couldn’t load conversation")
            font.pointSize: Fonts.title * 0.8
            font.weight: Font.DemiBold
        }
        SecondaryLabel {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            plainText: overlay.errorText
        }
        Button {
            objectName: "chat.history.retry"
            visible: overlay.overlayCase === "emptyState"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Retry")
            onClicked: overlay.retry()
        }
    }

    ColumnLayout {
        visible: overlay.overlayCase === "loading"
        anchors.centerIn: parent
        spacing: 8
        ProgressSpinner {
            objectName: "chat.history.loading"
            implicitWidth: 28
            implicitHeight: 28
            Layout.alignment: Qt.AlignHCenter
            running: parent.visible
        }
        SecondaryLabel {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Loading conversation…")
        }
    }

    ChatWelcomeView {
        visible: overlay.overlayCase === "welcome"
        anchors.fill: parent
        profileName: overlay.profileName
        profileID: overlay.profileID
        appearances: overlay.appearances
    }
}
