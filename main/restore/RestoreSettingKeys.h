#pragma once

#include <QString>

// Settings keys the controller's restore files share.
namespace RestoreSettingKeys {

inline const QString kVerifyRestore = QStringLiteral("verifyRestore");
inline const QString kPINLength = QStringLiteral("nimbrellaRestorePINLength");

} // namespace RestoreSettingKeys
