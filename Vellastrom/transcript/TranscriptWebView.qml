import QtQuick
import QtWebChannel
import QtWebEngine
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

    WebEngineView {
        objectName: "chat.transcript.web"
        anchors.fill: parent
        backgroundColor: "transparent"
        webChannel: channel
        profile: WebEngineProfile {
            offTheRecord: true
            httpCacheType: WebEngineProfile.MemoryHttpCache
            persistentCookiesPolicy: WebEngineProfile.NoPersistentCookies
        }
        settings.localContentCanAccessFileUrls: false
        settings.localContentCanAccessRemoteUrls: false
        settings.javascriptCanOpenWindows: false
        settings.javascriptCanAccessClipboard: false
        settings.localStorageEnabled: false
        settings.pluginsEnabled: false
        settings.focusOnNavigationEnabled: false
        url: coordinator.documentUrl

        onNavigationRequested: request => {
            if (!coordinator.allowsNavigation(request.url, request.isMainFrame))
                request.reject();
        }
        // No menu: it would offer to reload the page behind the coordinator's back.
        onContextMenuRequested: request => request.accepted = true
        onLoadingChanged: loadingInfo => {
            if (loadingInfo.status === WebEngineView.LoadSucceededStatus)
                coordinator.loadSucceeded(loadingInfo.url);
            else if (loadingInfo.status === WebEngineView.LoadFailedStatus)
                coordinator.loadFailed(loadingInfo.url);
        }
        onRenderProcessTerminated: coordinator.renderProcessTerminated()
    }
}
