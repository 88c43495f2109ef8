#pragma once

#include "main/configuration/NimboConfiguration.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <QVariantMap>

// A named configuration as it travels: the whole content of an exported
// file, of a file in the synchronised folder and of each stored profile is
// its JSON document. Every reader and writer throws NimboConfigurationError.
struct NimboConfigurationProfile
{
    static constexpr qsizetype kMaximumBytes = 2097152;
    static constexpr const char *kFormat = "com.nimbrella.configuration";
    static constexpr const char *kExtension = "nimbrellaconfig";

    QUuid id;
    QString name;
    double savedAt = 0; // seconds since 2001-01-01 UTC
    NimboConfiguration configuration;

    bool operator==(const NimboConfigurationProfile &other) const = default;

    QDateTime savedDate() const;

    // The document as property-list-like values.
    QVariantMap document() const;
    // Pretty-printed, keys sorted.
    QByteArray encoded() const;
    static NimboConfigurationProfile decode(const QByteArray &bytes);
    static NimboConfigurationProfile decodeDocument(const QVariant &document);

    // Replaces the file whole (never through a symbolic link) or leaves it as it was.
    void exportTo(const QString &path) const;
    // A regular file only, read no further than the size limit.
    static NimboConfigurationProfile importFile(const QString &path);

    // What applying the profile changes, shown before it is applied.
    QString applicationDetail() const;

    // 1 to 80 characters, at most 512 bytes, no control character or line break.
    static bool isValidName(const QString &name);

    // JSON values as document values (numbers become doubles) and back.
    static QVariant documentValue(const QJsonValue &value);
    static QJsonValue jsonValue(const QVariant &value);
};
