import QtQuick

// The window background behind every screen.
Rectangle {
    anchors.fill: parent
    color: palette.window
}
