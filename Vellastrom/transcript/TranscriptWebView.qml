import QtQuick
import QtWebChannel
import Vellastrom

// One web view running the transcript page, and the coordinator that keeps it in step with the
// chat. Built afresh to reload the page: nothing of an old view carries over.
Item {
    id: root

    property alias source: coordinator.source
    property alias profileName: coordinator.profileName
    property alias profileID: coordinator.profileID
    property alias profiles: coordinator.profiles
    property alias latestRequest: coordinator.latestRequest
    property alias appearance: coordinator.appearance
    property alias pageUrl: coordinator.pageUrl

    signal renderingFailed(string message)
    signal followingReported(bool following)
    signal interacted
    signal attachmentPreviewRequested(var attachment)

    // First, so that the view is deleted before the coordinator and channel it uses.
    WebViewHost {
        anchors.fill: parent
        source: Qt.resolvedUrl("TranscriptWebEngine.qml")
        properties: ({ coordinator: coordinator, channel: channel })
    }

    WebTranscriptCoordinator {
        id: coordinator

        onRenderingFailed: message => root.renderingFailed(message)
        onFollowingReported: following => root.followingReported(following)
        onInteracted: root.interacted()
        onAttachmentPreviewRequested: attachment => root.attachmentPreviewRequested(attachment)
    }

    WebChannel {
        id: channel

        Component.onCompleted: registerObjects({ "transcript": coordinator.bridge })
    }
}
