#pragma once

#include <QString>

#include <functional>

// The transcript page as the patch engine sees it: it applies patches one at a time and can be
// asked to bring the newest rows into view.
class TranscriptPage
{
public:
    virtual ~TranscriptPage() = default;

    // Hands the page one patch (JSON text). The page answers once, through `done`, whether it
    // applied it; a page that went away may never answer.
    virtual void update(const QString &patch, std::function<void(bool applied)> done) = 0;
    virtual void showLatest() = 0;
};
