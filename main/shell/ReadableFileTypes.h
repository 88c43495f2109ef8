#pragma once

#include <QString>
#include <QStringList>

// File-panel filters that offer only what this installation can open: an
// image type is offered when an installed image reader decodes it.
namespace ReadableFileTypes {
// The file-name patterns ("*.png") of those of `mimeTypes` that an installed
// image reader decodes, in the order given, each once.
QStringList imagePatterns(const QStringList &mimeTypes);
// The file-name patterns of the given types, whoever reads them.
QStringList patterns(const QStringList &mimeTypes);
// A file panel's name filter: "Title (*.a *.b)".
QString nameFilter(const QString &title, const QStringList &patterns);
// Where a panel for pictures and videos opens: the user's pictures folder,
// or the home folder where there is none; never the program's working folder.
QString picturesFolder();
} // namespace ReadableFileTypes
