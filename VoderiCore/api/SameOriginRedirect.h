#pragma once

#include <QUrl>

// Whether a redirect from the request the caller made to the proposed URL may be followed: same
// scheme, same host, and the same port, where an explicit port never equals an absent one (even
// the scheme's default). Anything else could carry the credentials to another server.
bool isSameOriginRedirect(const QUrl &first, const QUrl &proposed);
