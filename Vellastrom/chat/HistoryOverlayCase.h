#pragma once

// What the overlay over the transcript shows, chosen in this order: a failed history load as a
// banner over messages or as the empty state of a chat without them; nothing over messages; the
// spinner while the history loads; nothing while a response runs; else the welcome.
enum class HistoryOverlayCase { errorBanner, emptyState, messages, loading, sending, welcome };

HistoryOverlayCase historyOverlayCase(bool hasMessages, bool isSending, bool isLoading, bool hasError);
