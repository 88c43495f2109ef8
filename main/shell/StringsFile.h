#pragma once

#include <QHash>
#include <QString>

// Reads a string table ("Localizable.strings"): lines of "key" = "value";
// with C-style comments and backslash escapes. A malformed entry ends the
// parse; what was read before it is kept, and `error` names its line.
namespace StringsFile {
QHash<QString, QString> parse(const QString &text, QString *error = nullptr);
QHash<QString, QString> load(const QString &path, QString *error = nullptr);
} // namespace StringsFile
