#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <malloc.h>

// A field of /proc/self/status in MiB ("VmRSS", "VmHWM"); -1 where it cannot be read.
inline double statusMiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return -1;
}

// The peak resident size starts again from the current one, freed memory given back first, so that
// what a step allocates anew counts even where an earlier step's memory was freed. False where the
// kernel does not let the peak be reset.
inline bool resetPeak()
{
    malloc_trim(0);
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}
