#pragma once

#include <QString>

class UserDefaults;

// The restore button's look, which is also how a cover reveals what lies
// beneath it: fade (text), frosted dissolve (eye) or lift (raise).
enum class RestoreButtonStyle { text, eye, raise };

namespace RestoreButtonStyles {
// "restoreButtonStyle": missing or unknown gives text; the older "unlocked" gives eye.
RestoreButtonStyle fromDefaults(const UserDefaults &defaults);
RestoreButtonStyle fromName(const QString &name);
QString name(RestoreButtonStyle style);
} // namespace RestoreButtonStyles
