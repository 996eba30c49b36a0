import QtQuick
import QtQuick.Controls
import Vellastrom

// A combo box whose choices are servers' or users' texts: the rows and the closed box show them
// as they are (no markup, no mnemonic), isolated from the text around them. Row i is named
// "<objectName>.row.<i>".
ComboBox {
    id: box

    delegate: PlainMenuItem {
        width: ListView.view.width
        objectName: box.objectName.length > 0 ? box.objectName + ".row." + index : ""
        // Read through the box: a model with a role named "model" hides the row's own model, and a
        // row being removed may ask once more, without data.
        plainText: box.textAt(index)
        font.weight: box.currentIndex === index ? Font.DemiBold : Font.Normal
        highlighted: box.highlightedIndex === index
        hoverEnabled: box.hoverEnabled
    }

    contentItem: PlainLabel {
        leftPadding: box.mirrored ? 0 : 4
        rightPadding: box.mirrored ? 4 : 0
        plainText: box.displayText
        elide: Text.ElideRight
        maximumLineCount: 1
        verticalAlignment: Text.AlignVCenter
        font: box.font
        color: box.palette.buttonText
    }
}
