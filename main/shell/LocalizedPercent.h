#pragma once

#include <QString>

// A whole percentage in the interface language's own pattern: "50%" in
// English and Chinese, "50 %" in French and German.
QString localizedPercent(int percent);
