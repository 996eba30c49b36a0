#pragma once

#include <QString>

#include <optional>

// The main tabs of the workspace window, in order. QML sees a tab as its raw value.
enum class AppTab { bots, chats, jobs, more };

// "bots", "chats", "jobs" or "more".
QString appTabText(AppTab tab);
// Any other text gives none.
std::optional<AppTab> appTabFromText(const QString &text);
