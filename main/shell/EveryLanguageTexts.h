#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace Localization {
// Each key's texts in every shipped language, the key itself among them.
// The tables are read for this call only and not kept.
QHash<QString, QStringList> textsInEveryLanguage(const QStringList &keys);
} // namespace Localization
