/*
 * Checks the includes of a source tree against a table that gives each folder a layer number.
 * Reading the table also indexes the application's headers by path and by file name, and a single
 * include is judged from these indexes without opening a file. The checks over the whole tree walk
 * the folders again on each call, while the indexes stay as they were when read. An include that
 * matches no indexed header is accepted, which lets Qt, standard and core headers through.
 */
#include "LayerRules.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

const QStringList codeFiles{u"*.h"_s, u"*.cpp"_s, u"*.h.in"_s};

QString readText(const QString &path)
{
    // A file that can't be opened reads as empty: for the map this ends in no rules at all, for a
    // source in no includes.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The header a source of the tree stands for: a generated header keeps its template's path less
// ".in".
QString headerPath(const QString &relativePath)
{
    return relativePath.endsWith(u".h.in"_s) ? relativePath.chopped(3) : relativePath;
}

// Takes the first part only, so "a/b/c.h" belongs to "a". A file directly under the root has no
// folder and gives an empty string.
QString folderOf(const QString &path)
{
    return path.contains(u'/') ? path.section(u'/', 0, 0) : QString();
}

QStringList treeFiles(const QString &root)
{
    QStringList files;
    QDirIterator it(root, codeFiles, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    // QDirIterator promises no order; sorting keeps the reports the same from run to run.
    files.sort();
    return files;
}

} // namespace

std::optional<LayerRules> LayerRules::read(const QString &mapFile, const QString &appRoot, const QStringList &coreRoots)
{
    LayerRules rules;
    rules.m_appRoot = appRoot;

    // Rows such as "| 4 | `bots/` `kanban/` | what |": the layer's number, then its folders.
    static const QRegularExpression row(uR"(^\|\s*(\d+)\s*\|([^|]*)\|)"_s, QRegularExpression::MultilineOption);
    static const QRegularExpression folder(u"`([a-z0-9_-]+)/`"_s);
    for (const auto &match : row.globalMatch(readText(mapFile))) {
        const int layer = match.captured(1).toInt();
        for (const auto &name : folder.globalMatch(match.captured(2))) {
            if (rules.m_layerOf.contains(name.captured(1)))
                return std::nullopt;
            rules.m_layerOf.insert(name.captured(1), layer);
        }
    }
    if (rules.m_layerOf.isEmpty())
        return std::nullopt;

    for (const auto &file : treeFiles(appRoot)) {
        if (file.endsWith(u".cpp"_s))
            continue;
        const QString path = headerPath(file);
        rules.m_headerPaths.insert(path);
        // One file name may occur in several folders, so a list is kept and the message for a bare
        // name can offer each path.
        rules.m_pathsByFileName[path.section(u'/', -1)].append(path);
        for (const auto &core : coreRoots) {
            // A core header may be generated too, so its template with ".in" is looked for as
            // well.
            if (QFile::exists(core + u'/' + path) || QFile::exists(core + u'/' + path + u".in"_s))
                rules.m_ambiguousPaths.insert(path);
        }
    }
    return rules;
}

QString LayerRules::violation(const QString &file, const QString &include) const
{
    // Comes first because the lookups below compare paths from the root, and one with ".." would
    // match none and be accepted.
    if (include.contains(u".."_s))
        return u"names a relative path: name the folder from the application's root"_s;
    if (!include.contains(u'/')) {
        const auto paths = m_pathsByFileName.value(include);
        if (paths.isEmpty())
            return {};
        return u"names no folder: include it as \"%1\""_s.arg(paths.join(u"\" or \""_s));
    }
    if (!m_headerPaths.contains(include))
        return {};
    if (m_ambiguousPaths.contains(include))
        return u"names an application header and a core header alike: rename one"_s;

    const QString from = folderOf(file);
    const QString to = folderOf(include);
    // A file at the root, such as main.cpp, may include from each layer.
    if (from.isEmpty() || from == to)
        return {};
    if (!m_layerOf.contains(from))
        return u"comes from %1/, which has no layer in LAYERS.md"_s.arg(from);
    if (!m_layerOf.contains(to))
        return u"names %1/, which has no layer in LAYERS.md"_s.arg(to);
    const int fromLayer = m_layerOf.value(from);
    const int toLayer = m_layerOf.value(to);
    // Higher numbers stand above lower ones: a file in layer 3 may include from layer 2, but not
    // from layer 4.
    if (toLayer > fromLayer)
        return u"points up: %1/ (layer %2) is above %3/ (layer %4)"_s.arg(to).arg(toLayer).arg(from).arg(fromLayer);
    if (toLayer == fromLayer)
        return u"points sideways: %1/ and %2/ share layer %3 and stay independent"_s.arg(from, to).arg(fromLayer);
    return {};
}

QStringList LayerRules::treeViolations() const
{
    // Includes, and the ones moc adds to its output.
    static const QRegularExpression includeLine(uR"(^\s*(?:#\s*include\s*|Q_MOC_INCLUDE\(\s*)[<"]([^>"]+)[>"])"_s);
    QStringList found;
    for (const auto &file : treeFiles(m_appRoot)) {
        const QStringList lines = readText(m_appRoot + u'/' + file).split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const auto match = includeLine.match(lines.at(i));
            if (!match.hasMatch())
                continue;
            const QString why = violation(file, match.captured(1));
            // The source line and the reason are filled in by one arg call, so a "%1" inside the
            // line isn't taken for a placeholder.
            if (!why.isEmpty())
                found.append(u"%1:%2: %3: %4"_s.arg(file).arg(i + 1).arg(lines.at(i).trimmed(), why));
        }
    }
    return found;
}

QStringList LayerRules::unmappedFolders() const
{
    QSet<QString> folders;
    for (const auto &file : treeFiles(m_appRoot)) {
        const QString folder = folderOf(file);
        if (!folder.isEmpty() && !m_layerOf.contains(folder))
            folders.insert(folder);
    }
    QStringList names(folders.begin(), folders.end());
    names.sort();
    return names;
}
