/*
 * Translates between the stored names and the enum in both directions, falling back to text
 * wherever there is no match.
 */
#include "main/covers/RestoreButtonStyle.h"

#include "platform/UserDefaults.h"

RestoreButtonStyle RestoreButtonStyles::fromName(const QString &name)
{
    // The older name is only read: name() gives "eye" for it, so a value loaded and written back
    // changes its spelling.
    if (name == QLatin1String("eye") || name == QLatin1String("unlocked"))
        return RestoreButtonStyle::eye;
    if (name == QLatin1String("raise"))
        return RestoreButtonStyle::raise;
    return RestoreButtonStyle::text;
}

RestoreButtonStyle RestoreButtonStyles::fromDefaults(const UserDefaults &defaults)
{
    const QVariant value = defaults.value(QStringLiteral("restoreButtonStyle"));
    // A value of another type, a number for instance, is not turned into a string first but counts
    // as missing.
    return value.typeId() == QMetaType::QString ? fromName(value.toString()) : RestoreButtonStyle::text;
}

QString RestoreButtonStyles::name(RestoreButtonStyle style)
{
    switch (style) {
    case RestoreButtonStyle::text: return QStringLiteral("text");
    case RestoreButtonStyle::eye: return QStringLiteral("eye");
    case RestoreButtonStyle::raise: return QStringLiteral("raise");
    }
    return QStringLiteral("text");
}
