import QtQuick
import QtQuick.Window
import Vellastrom

// A window around one transcript view, for tests and screenshots.
Window {
    id: harness

    required property TranscriptSource source
    property url rendererUrl: "qrc:/Transcript/index.html"
    property var appearance: ({})
    property alias transcript: transcript
    // Answers of evaluate(), counted so that a test can wait for the next one.
    property int answers: 0
    property var lastAnswer

    function evaluate(web, script) {
        web.runJavaScript(script, result => {
            harness.lastAnswer = result;
            harness.answers += 1;
        });
    }

    width: 640
    height: 480
    visible: true
    color: appearance.dark ? "#1e1e1e" : "#f5f5f5"

    ChatTranscriptView {
        id: transcript

        anchors.fill: parent
        source: harness.source
        profileName: "Voderi"
        profileID: "default"
        composerFocused: true
        rendererUrl: harness.rendererUrl
        appearance: harness.appearance
    }
}
