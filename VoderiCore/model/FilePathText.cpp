/*
 * Works on the path text alone; the extension comes from the last component, so a dot in a
 * directory name does not count.
 */
#include "FilePathText.h"

QString lastPathComponent(const QString &path)
{
    qsizetype end = path.size();
    while (end > 0 && path[end - 1] == u'/')
        --end;
    if (end == 0)
        return path.isEmpty() ? QString() : QStringLiteral("/");
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    // With no slash before the component, slash is -1 and the text starts at 0.
    return path.mid(slash + 1, end - slash - 1);
}

QString pathExtension(const QString &path)
{
    const QString component = lastPathComponent(path);
    const qsizetype dot = component.lastIndexOf(u'.');
    return dot < 0 ? QString() : component.mid(dot + 1);
}
