/*
 * Converts tabs to fixed texts and back; the way back compares against the forward conversion, so
 * the texts are written once.
 */
#include "model/AppTab.h"

using namespace Qt::StringLiterals;

QString appTabText(AppTab tab)
{
    switch (tab) {
    case AppTab::bots:
        return u"bots"_s;
    case AppTab::chats:
        return u"chats"_s;
    case AppTab::jobs:
        return u"jobs"_s;
    case AppTab::more:
        return u"more"_s;
    }
    return {};
}

std::optional<AppTab> appTabFromText(const QString &text)
{
    // A new tab must be added to this list too.
    for (const AppTab tab : {AppTab::bots, AppTab::chats, AppTab::jobs, AppTab::more}) {
        if (appTabText(tab) == text)
            return tab;
    }
    return std::nullopt;
}
