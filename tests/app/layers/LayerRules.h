#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The application's layer map (LAYERS.md beside this file) and the rule each include of
// Vellastrom/ follows: an application header is named with its folder, and it lives in the
// including file's own folder or in a folder of a lower layer.
class LayerRules
{
public:
    // Reads the map's table and the headers under the application's root (Vellastrom/); a header
    // path that also names a header under one of the core roots (VoderiCore/, Platform/) is
    // ambiguous. Nothing when the map has no table or names a folder twice.
    static std::optional<LayerRules> read(const QString &mapFile, const QString &appRoot, const QStringList &coreRoots);

    // Empty when `file` (a path under the application's root, such as "chat/ChatRules.cpp") may
    // include `include`; otherwise why not.
    QString violation(const QString &file, const QString &include) const;

    // Every include (and Q_MOC_INCLUDE) of the .h and .cpp files under the application's root
    // that breaks the rule, as `file:line: the line: why`.
    QStringList treeViolations() const;

    // The folders under the application's root that hold code but have no layer.
    QStringList unmappedFolders() const;

private:
    QString m_appRoot;
    QHash<QString, int> m_layerOf;
    // Application headers by path from the root ("conversation/Conversation.h"), generated ones
    // (from a .h.in) included, and by file name.
    QSet<QString> m_headerPaths;
    QHash<QString, QStringList> m_pathsByFileName;
    QSet<QString> m_ambiguousPaths;
};
