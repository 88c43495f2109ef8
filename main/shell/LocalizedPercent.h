#pragma once

#include <QString>

// A whole percentage in the interface language's own pattern: "50%" in
// English and Chinese, "50 %" in French and German.
QString localizedPercent(int percent);
// The same in the language of a BCP 47 tag.
QString localizedPercent(int percent, const QString &languageTag);
