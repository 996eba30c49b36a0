import QtQuick
import Vellastrom

// The look of list screens, put around the list it styles:
//     SettingsListStyle { anchors.fill: parent; ListView { … } }
// The window's background behind the list; the list itself clipped, without a background of its
// own, and inset from the edges (its rows from the sides, its content from the top and bottom).
Item {
    id: style

    default property Flickable list
    readonly property real sideInset: 16
    readonly property real endInset: 12

    VoderiCanvas {}

    Binding { target: style.list; property: "parent"; value: style }
    Binding { target: style.list; property: "x"; value: style.sideInset }
    Binding { target: style.list; property: "y"; value: 0 }
    Binding { target: style.list; property: "width"; value: Math.max(0, style.width - 2 * style.sideInset) }
    Binding { target: style.list; property: "height"; value: style.height }
    Binding { target: style.list; property: "topMargin"; value: style.endInset }
    Binding { target: style.list; property: "bottomMargin"; value: style.endInset }
    Binding { target: style.list; property: "clip"; value: true }
}
