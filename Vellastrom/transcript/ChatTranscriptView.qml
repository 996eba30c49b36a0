pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Vellastrom

// The live transcript of one open chat: the web page that draws it, a "Latest messages" button
// while the page does not show the newest rows, and the notice of a renderer failure with "Retry".
Item {
    id: root

    required property TranscriptSource source
    property string profileName
    property string profileID
    // The server's bots, to name the other side of a hand-off.
    property ProfileListModel profiles: null
    // What the page draws with; see WebTranscriptCoordinator.appearance.
    property var appearance: TranscriptAppearance.forPalette(DesignPalette.dark, palette.windowText)
    property url rendererUrl: "qrc:/Transcript/index.html"

    property bool followingLatest: true
    property int latestRequest: 0
    property string renderingError
    // The identity of the web view: raising it replaces the view and reloads the page.
    property int reloadRevision: 0

    // The user works in the transcript: the chat screen's composer gives up the keyboard focus.
    signal composerFocusReleased

    // One web view for each value of reloadRevision.
    Repeater {
        model: [root.reloadRevision]

        TranscriptWebView {
            width: root.width
            height: root.height
            source: root.source
            profileName: root.profileName
            profileID: root.profileID
            profiles: root.profiles
            latestRequest: root.latestRequest
            appearance: root.appearance
            pageUrl: root.rendererUrl

            onRenderingFailed: message => root.renderingError = message
            onFollowingReported: following => root.followingLatest = following
            onInteracted: root.composerFocusReleased()
            onAttachmentPreviewRequested: attachment => attachmentSheet.open(attachment)
        }
    }

    Button {
        objectName: "chat.latest"
        visible: !root.followingLatest
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        text: "Latest messages"
        onClicked: root.latestRequest += 1
    }

    Column {
        visible: root.renderingError !== ""
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 8

        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            font.bold: true
            text: "Couldn’t display conversation"
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            opacity: 0.7
            text: root.renderingError
        }
        Button {
            objectName: "chat.transcript.retry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Retry"
            onClicked: {
                root.renderingError = "";
                root.reloadRevision += 1;
            }
        }
    }

    // The attachment the user opened in the page, in the preview sheet.
    TranscriptAttachmentSheet {
        id: attachmentSheet
        objectName: "chat.transcript.attachmentSheet"
        source: root.source
    }

    AttachmentPreviewPresenter {
        model: attachmentSheet
    }
}
