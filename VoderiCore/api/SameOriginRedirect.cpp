/*
 * Compares two URLs part by part; port() yields -1 when absent.
 */
#include "SameOriginRedirect.h"

bool isSameOriginRedirect(const QUrl &first, const QUrl &proposed)
{
    return first.scheme() == proposed.scheme() && first.host() == proposed.host() && first.port() == proposed.port();
}
