/*
 * Builds the version text and the guide address from the build's constants: the overloads without
 * parameters only convert those to QString, and the ones with parameters do the work.
 */
#include "shell/AboutInfo.h"

#include "shell/BundleInfo.h"

using namespace Qt::StringLiterals;

QString AboutInfo::versionLine()
{
    return versionLine(
        QString::fromUtf8(BundleInfo::CFBundleShortVersionString), QString::fromUtf8(BundleInfo::CFBundleVersion));
}

QUrl AboutInfo::dashboardGuideURL()
{
    return dashboardGuideURL(QString::fromUtf8(BundleInfo::VoderiDocumentationURL));
}

QString AboutInfo::versionLine(const QString &shortVersion, const QString &buildVersion)
{
    return tr("Version ") + shortVersion + u" ("_s + buildVersion + u')';
}

QUrl AboutInfo::dashboardGuideURL(const QString &documentationSite)
{
    // Strict parsing makes a malformed address invalid instead of repairing it.
    QUrl site(documentationSite, QUrl::StrictMode);
    if (documentationSite.isEmpty() || !site.isValid() || site.scheme() != u"https"_s || site.host().isEmpty())
        return {};
    // The site may live below a path: the page goes under it, not beside it.
    if (!site.path().endsWith(u'/'))
        site.setPath(site.path() + u'/');
    // Resolving drops whatever follows the last slash: "/help/" gives "/help/docs/…", but "/help"
    // would give "/docs/…".
    return site.resolved(QUrl(u"docs/user-guide/features/web-dashboard"_s));
}
