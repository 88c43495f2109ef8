#pragma once

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Shared by the fuzz targets: the input as bytes, and a throw-away home so
// that nothing a target reads or writes is the user's.
namespace FuzzSupport {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline void isolateHome()
{
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/nimbrella-fuzz-XXXXXX"));
    for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        qputenv(variable, home.path().toUtf8());
}

} // namespace FuzzSupport
