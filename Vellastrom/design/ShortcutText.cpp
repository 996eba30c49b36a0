/*
 * Turns a shortcut held as portable text, a standard key number or a key sequence into native
 * text.
 */
#include "design/ShortcutText.h"

#include <QKeySequence>

QString ShortcutText::of(const QVariant &shortcut)
{
    QKeySequence sequence;
    // Text is tested first, because a QString variant also counts as convertible to int.
    if (shortcut.typeId() == QMetaType::QString)
        sequence = QKeySequence(shortcut.toString(), QKeySequence::PortableText);
    else if (shortcut.canConvert<int>() && shortcut.toInt() != 0)
        sequence = QKeySequence(QKeySequence::StandardKey(shortcut.toInt()));
    else
        sequence = shortcut.value<QKeySequence>();
    return sequence.toString(QKeySequence::NativeText);
}
