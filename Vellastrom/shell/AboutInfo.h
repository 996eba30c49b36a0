#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// What the General settings say about the application ("AboutInfo" in QML): its version line
// and the address of the user guide's page on the web dashboard, both from the build settings.
class AboutInfo : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
    // Empty when the build names no documentation site.
    Q_PROPERTY(QUrl dashboardGuideURL READ dashboardGuideURL CONSTANT)

public:
    using QObject::QObject;

    static QString versionLine();
    static QUrl dashboardGuideURL();

    // "Version 1.2 (34)"; a missing value leaves its place empty.
    static QString versionLine(const QString &shortVersion, const QString &buildVersion);
    // The page under the documentation site; empty for an empty or unusable address.
    static QUrl dashboardGuideURL(const QString &documentationSite);
};
