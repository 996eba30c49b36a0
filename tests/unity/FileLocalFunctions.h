#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// A unity build compiles several source files of a library as one translation unit. There a
// second definition of a file's own class, variable or alias is a compile error, but a second
// function of the same name is an overload: a call could silently reach the other file's
// function. These read which functions a source file keeps to itself, so a test can require those
// names to be unique in each library.

// The functions `source` defines in an anonymous namespace, or static at namespace scope.
QSet<QString> fileLocalFunctions(const QString &source);

// The file-local function names that more than one .cpp file under `root` defines, each as
// "name: first.cpp second.cpp" with paths from the root.
QStringList sharedFileLocalFunctions(const QString &root);
