import QtQuick
import QtWebChannel
import QtWebEngine
import Vellastrom

// The web view of one transcript page, kept on its coordinator's document. Made by a WebViewHost,
// so it names nothing outside its own properties.
WebEngineView {
    id: view

    required property WebTranscriptCoordinator coordinator
    required property WebChannel channel

    objectName: "chat.transcript.web"
    backgroundColor: "transparent"
    webChannel: view.channel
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
    url: view.coordinator.documentUrl

    onNavigationRequested: request => {
        if (!view.coordinator.allowsNavigation(request.url, request.isMainFrame))
            request.reject();
    }
    // No menu: it would offer to reload the page behind the coordinator's back.
    onContextMenuRequested: request => request.accepted = true
    onLoadingChanged: loadingInfo => {
        if (loadingInfo.status === WebEngineView.LoadSucceededStatus)
            view.coordinator.loadSucceeded(loadingInfo.url);
        else if (loadingInfo.status === WebEngineView.LoadFailedStatus)
            view.coordinator.loadFailed(loadingInfo.url);
    }
    onRenderProcessTerminated: view.coordinator.renderProcessTerminated()
}
