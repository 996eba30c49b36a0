#pragma once

#include <QString>

// The symbol and status word of one tool call in a turn's activity. Only the newest turn of a
// busy chat counts as running, so a tool left unfinished in any other turn has ended.
struct ToolStatus
{
    QString symbol;
    QString word;

    static ToolStatus of(bool failed, bool finished, bool isTurnRunning);
    // The word of a hand-off card's tool call: "Failed", "Finished" or "Working".
    static QString handoffWord(bool failed, bool finished);

    friend bool operator==(const ToolStatus &, const ToolStatus &) = default;
};
