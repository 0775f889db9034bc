#pragma once
// Plain file reads and removals that fail with a FileError whose message is
// Chinese (Qt's own error strings are English and only kept as a fallback).
#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace lark::files {

// A fixed Chinese reason for a Qt file error; Qt's text when there is none.
QString reason(QFileDevice::FileError error, const QString &qtText);

// The whole file; FileError when it cannot be opened or read.
QByteArray readAll(const QString &path);

// Removes one file; FileError when it does not exist or cannot be removed.
void remove(const QString &path);

// Creates the folder with its missing parents; FileError on failure.
void makePath(const QString &path);

} // namespace lark::files
