/*
 * Answers only for "Meta" in Qt's shortcut context; a null string lets Qt ask its other
 * translators.
 */
#include "main/shell/KeyNameTranslator.h"

QString KeyNameTranslator::translate(const char *context, const char *sourceText, const char *, int) const
{
    if (qstrcmp(context, "QShortcut") != 0)
        return QString();
    if (qstrcmp(sourceText, "Meta") == 0)
        return QStringLiteral("Super");
    return QString();
}
