/*
 * Compares names through one shared ICU collator and sorts lists by that comparison, with plain
 * QString comparison where ICU fails.
 */
#include "main/rest-schedules/NimboNameOrder.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <memory>

namespace {

// Qt's collator has no numeric mode without ICU underneath; ICU is ours anyway.
icu::Collator *collator()
{
    // Built on the first call and kept, so the default locale of that moment stays in force; a
    // failed creation is kept as null and not tried again.
    static const std::unique_ptr<icu::Collator> shared = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale::getDefault(), status));
        if (U_FAILURE(status) || !made)
            return std::unique_ptr<icu::Collator>();
        made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        // Secondary strength ignores case but tells accents apart: "a" and "A" are equal, so
        // neither is less.
        made->setAttribute(UCOL_STRENGTH, UCOL_SECONDARY, status);
        return made;
    }();
    return shared.get();
}

} // namespace

bool NimboNameOrder::less(const QString &a, const QString &b)
{
    icu::Collator *c = collator();
    if (!c)
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    UErrorCode status = U_ZERO_ERROR;
    const auto result = c->compare(reinterpret_cast<const char16_t *>(a.utf16()), int32_t(a.size()),
                                   reinterpret_cast<const char16_t *>(b.utf16()), int32_t(b.size()), status);
    return U_SUCCESS(status) ? result == UCOL_LESS : a < b;
}

QStringList NimboNameOrder::sorted(QStringList names)
{
    // Stable, so names the collator holds equal keep their given order.
    std::stable_sort(names.begin(), names.end(), less);
    return names;
}
