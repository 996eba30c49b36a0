#pragma once

#include <QStringList>

namespace QuickTestSupport {

// Every text item of every window, its popups and dialogs included, whose text holds "<img" or
// "<b" and whose format is not plain text, each named by its type, its objectName or its nearest
// named ancestor's, and the start of its text. A server's or a user's text with markup shown
// through anything but the plain-text controls is listed here (see MarkupSeed).
QStringList richTextItems();

} // namespace QuickTestSupport
