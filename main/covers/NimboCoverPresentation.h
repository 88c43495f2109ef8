#pragma once

#include "main/covers/NimboCoverLook.h"

#include <utility>

// Answers, for one display named by its identifier, which saved style is in
// force, what background kind and appearance its surface shows, and which
// text and clock are visible after the rest's overrides and the protected
// rest's limits. Reads state only and caches nothing.
class NimboCoverPresentation
{
public:
    struct Context
    {
        bool preview = false;     // the controller's mode is preview
        bool blackScreen = false; // the operation mode is black screen
        bool verifyRestore = false;
        bool protectedShowsCustomText = true;
        bool protectedShowsClock = true;
        bool randomAppearanceEnabled = false;
    };

    NimboCoverPresentation(const NimboCoverLook &look, NimboGlobalLook global, NimboCoverStyleCatalog catalog,
                           Context context)
        : m_look(look), m_global(std::move(global)), m_catalog(std::move(catalog)), m_context(context)
    {
    }

    std::optional<NimboDisplayStyle> scheduledStyle(const std::optional<QString> &identifier) const;
    std::optional<NimboRestScheduleOverlays> scheduledOverlayOverrides(const std::optional<QString> &identifier) const;
    std::optional<NimboDisplayStyle> assignedPresentation(const std::optional<QString> &identifier) const;
    std::pair<NimboStyle, NimboAppearance> surfacePresentation(const std::optional<QString> &identifier) const;
    NimboTextConfiguration presentedText(const std::optional<NimboDisplayStyle> &style,
                                         const std::optional<QString> &identifier) const;
    NimboClockConfiguration presentedClock(const std::optional<NimboDisplayStyle> &style,
                                           const std::optional<QString> &identifier) const;
    bool isPureBlackWakeSurface(const QString &identifier) const;

private:
    std::pair<NimboStyle, NimboAppearance> globalLook() const;
    std::pair<NimboStyle, NimboAppearance> styleLook(const NimboDisplayStyle &style, bool randomRule) const;

    const NimboCoverLook &m_look;
    const NimboGlobalLook m_global;
    const NimboCoverStyleCatalog m_catalog;
    const Context m_context;
};
