#pragma once

#include <QByteArray>
#include <QString>

// Whether the file's bytes carry the Ed25519 signature of the key. Reads the whole file: call it
// off the GUI thread. A missing file, an unreadable one or a malformed key is simply not valid.
bool hasValidUpdateSignature(const QString &filePath, const QByteArray &signature, const QByteArray &publicKey);
