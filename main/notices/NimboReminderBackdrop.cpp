/*
 * Loads and stores the backdrop choice and turns it into the dimming and blur to draw. Reading
 * falls back field by field, so one bad value does not spoil the others. The percent methods take
 * the reduce-transparency flag on each call and leave the stored choice as it is.
 */
#include "main/notices/NimboReminderBackdrop.h"

#include "platform/UserDefaults.h"

namespace {

const QString kEffectKey = QStringLiteral("nimboReminderBackdropEffect");
const QString kDimKey = QStringLiteral("nimboReminderBackdropDimPercent");
const QString kBlurKey = QStringLiteral("nimboReminderBackdropBlurPercent");

// Only a stored integer from 0 to 100 counts; text, reals and anything out of
// range give the default.
int storedPercent(const UserDefaults &defaults, const QString &key, int fallback)
{
    const QVariant v = defaults.value(key);
    // The type is checked first because QVariant would otherwise convert: the text "50" would
    // become 50 instead of giving the default.
    if (v.typeId() != QMetaType::LongLong && v.typeId() != QMetaType::Int)
        return fallback;
    const qint64 n = v.toLongLong();
    return n >= 0 && n <= 100 ? int(n) : fallback;
}

} // namespace

NimboReminderBackdrop NimboReminderBackdrop::fromDefaults(const UserDefaults &defaults)
{
    NimboReminderBackdrop b;
    const QVariant stored = defaults.value(kEffectKey);
    if (stored.typeId() == QMetaType::QString)
        b.effect = NimboEnum::fromRawValue<NimboReminderBackdropEffect>(stored.toString()).value_or(b.effect);
    b.customDim = storedPercent(defaults, kDimKey, 72);
    b.customBlur = storedPercent(defaults, kBlurKey, 0);
    return b;
}

void NimboReminderBackdrop::save(UserDefaults &defaults) const
{
    if (effect == NimboReminderBackdropEffect::custom) {
        defaults.setValue(kDimKey, qint64(customDim));
        defaults.setValue(kBlurKey, qint64(customBlur));
    }
    defaults.setValue(kEffectKey, NimboEnum::rawValue(effect));
}

NimboReminderBackdropEffect NimboReminderBackdrop::effectiveEffect(bool reduceTransparency) const
{
    // Any effect turns into plain dimming here, but the stored effect stays, so it returns once
    // the desktop setting is off.
    return reduceTransparency ? NimboReminderBackdropEffect::dimOnly : effect;
}

int NimboReminderBackdrop::dimPercent(bool reduceTransparency) const
{
    // This looks at the stored effect, not the effective one. With reduced transparency softBlur
    // goes from 48 to 72, the same as dimOnly, while a custom dim of 30 stays 30.
    switch (effect) {
    case NimboReminderBackdropEffect::dimOnly: return 72;
    case NimboReminderBackdropEffect::softBlur: return reduceTransparency ? 72 : 48;
    case NimboReminderBackdropEffect::strongBlur: return reduceTransparency ? 72 : 54;
    case NimboReminderBackdropEffect::custom: return customDim;
    }
    return 72;
}

int NimboReminderBackdrop::blurPercent(bool reduceTransparency) const
{
    if (reduceTransparency)
        return 0;
    switch (effect) {
    case NimboReminderBackdropEffect::dimOnly: return 0;
    case NimboReminderBackdropEffect::softBlur: return 42;
    case NimboReminderBackdropEffect::strongBlur: return 85;
    case NimboReminderBackdropEffect::custom: return customBlur;
    }
    return 0;
}
