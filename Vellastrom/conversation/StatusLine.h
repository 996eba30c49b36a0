#pragma once

#include <QString>

// The status lines of a running turn that the conversation writes itself.
namespace StatusLine {

inline QString working()
{
    using namespace Qt::StringLiterals;
    return u"Working…"_s;
}

inline QString waitingForApproval()
{
    using namespace Qt::StringLiterals;
    return u"Waiting for your approval"_s;
}

inline QString waitingForSecureInput()
{
    using namespace Qt::StringLiterals;
    return u"Waiting for secure input"_s;
}

} // namespace StatusLine
