/*
 * Settles the overlay by early returns, with the error tested first, so a failure shows even while
 * a load or response runs.
 */
#include "chat/HistoryOverlayCase.h"

HistoryOverlayCase historyOverlayCase(bool hasMessages, bool isSending, bool isLoading, bool hasError)
{
    if (hasError)
        return hasMessages ? HistoryOverlayCase::errorBanner : HistoryOverlayCase::emptyState;
    if (hasMessages)
        return HistoryOverlayCase::messages;
    if (isLoading)
        return HistoryOverlayCase::loading;
    if (isSending)
        return HistoryOverlayCase::sending;
    return HistoryOverlayCase::welcome;
}
