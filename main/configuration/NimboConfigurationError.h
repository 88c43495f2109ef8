#pragma once

#include <QString>

#include <exception>

// Why a configuration could not be captured, read, written, stored or
// deleted. The first six codes are the configuration's own refusals; the
// others carry what the file system or a style reported.
struct NimboConfigurationError : std::exception
{
    enum class Code {
        invalidDocument,
        unsupportedVersion,
        fileTooLarge,
        invalidName,
        localStorageLimit,
        profileChanged,
        noSuchFile,        // no folder is connected
        corruptFile,       // a folder file that cannot be told apart or is not a plain file
        unsupportedScheme, // a chosen folder that is not a folder
        writeUnknown,
        system,            // the file system's own error, in `detail`
    };

    explicit NimboConfigurationError(Code code, const QString &detail = QString()) : code(code), detail(detail) {}

    Code code;
    QString detail;

    QString errorDescription() const;
    const char *what() const noexcept override { return "configuration error"; }
};
