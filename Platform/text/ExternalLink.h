#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The address to hand to the desktop for a link the user followed in text from a server: http and
// https links as they are; mail links with only their addresses and the subject, cc, bcc and body
// fields, so that a link cannot make the mail program attach a file ("attach=/etc/passwd") or
// set other headers; anything else (no scheme, file, javascript, …) gives none.
std::optional<QUrl> externalLink(const QString &text);
