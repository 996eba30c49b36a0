import QtQuick
import QtQuick.Controls
import Vellastrom

// A label for a server's or a user's text (plainText): shown as it is, never as markup, "&"
// included, and isolated from the text around it. An app text that quotes such a text may be
// given as text instead, with the quoted part in Bidi.isolate().
Label {
    property string plainText

    text: Bidi.isolate(plainText)
    textFormat: Text.PlainText
    Accessible.name: plainText.length > 0 ? plainText : text
}
