import QtQuick
import Vellastrom

// The picture of the card being dragged, following the pointer over the board. The drag carries
// the card's token as JSON under the drag type; lanes read it when it is dropped on them.
Item {
    id: proxy

    required property string dragType
    property string token
    property point hotSpot

    visible: Drag.active
    z: 100
    Drag.keys: [dragType]
    Drag.mimeData: ({ [dragType]: token })
    Drag.hotSpot: hotSpot

    Image {
        id: picture
        anchors.fill: parent
        opacity: 0.85
    }

    // Starts dragging the card with that token, grabbed at the point (in scene coordinates).
    function begin(card, dragToken, scenePoint) {
        token = dragToken
        width = card.width
        height = card.height
        hotSpot = card.mapFromItem(null, scenePoint.x, scenePoint.y)
        card.grabToImage(result => picture.source = result.url)
        moveTo(scenePoint)
        Drag.active = true
    }

    function moveTo(scenePoint) {
        const point = parent.mapFromItem(null, scenePoint.x, scenePoint.y)
        x = point.x - hotSpot.x
        y = point.y - hotSpot.y
    }

    // Drops the card where the pointer is.
    function end() {
        if (Drag.active)
            Drag.drop()
        Drag.active = false
        picture.source = ""
    }
}
