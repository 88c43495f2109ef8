#pragma once

#include <QHash>
#include <QString>

// Reads a string table ("Localizable.strings"): lines of "key" = "value";
// with C-style comments and backslash escapes. A malformed entry ends the
// parse; what was read before it is kept, and `error` names its line.
namespace StringsFile {
QHash<QString, QString> parse(const QString &text, QString *error = nullptr);
// `unread` tells a file that is there but could not be read at all (not a
// regular file, a link, too large, no permission); `error` says why. `bytes`
// receives the file as read.
QHash<QString, QString> load(const QString &path, QString *error = nullptr, bool *unread = nullptr,
                             QByteArray *bytes = nullptr);
} // namespace StringsFile
