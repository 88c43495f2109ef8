#pragma once

#include "main/styles/NimboAppearance.h"
#include "main/styles/NimboClockConfiguration.h"
#include "main/styles/NimboDisplayStyle.h"
#include "main/styles/NimboStyle.h"
#include "main/styles/NimboTextConfiguration.h"

#include <QHash>
#include <QMap>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The controller's state that decides what each cover shows: the global look,
// the per-rest overrides set by rest starts, and the preview state. Owners
// outside the covers (rest schedules, custom modes, previews) set the fields;
// the per-display presentation only reads them.

// A rest schedule's text override: its own text, or no text.
struct NimboRestScheduleText
{
    enum class Kind { custom, hidden };
    Kind kind = Kind::hidden;
    QString text;
    bool operator==(const NimboRestScheduleText &) const = default;
};

// A rest schedule's card and clock overrides (none = no override).
struct NimboRestScheduleOverlays
{
    std::optional<bool> clock, events, reminders, player, battery, appReminders;
    bool operator==(const NimboRestScheduleOverlays &) const = default;
};

// What a previewed rest schedule target overrides.
struct NimboRestSchedulePreview
{
    std::optional<NimboStyle> appearance;
    std::optional<NimboRestScheduleText> textOverride;
    std::optional<NimboRestScheduleOverlays> overlayOverrides;
};

struct NimboDisplayStylePreview
{
    NimboDisplayStyle style;
    QString displayID;
    bool showsContentSamples = false;
};

struct NimboAppearanceDraft
{
    NimboStyle style = NimboStyle::frosted;
    NimboAppearance appearance;
};

// One display entry of a custom mode.
struct NimboSceneDisplay
{
    QString id;
    std::optional<QUuid> styleID;
};

// The saved styles as the covers need them: the ordered list, the default
// style and the per-display assignments.
struct NimboCoverStyleCatalog
{
    QList<NimboDisplayStyle> styles;
    std::optional<QUuid> defaultStyleID;
    QMap<QString, QUuid> assignments;

    // The first style with this identifier.
    std::optional<NimboDisplayStyle> style(const QUuid &id) const;
    // The assigned style, else the default style; none when that UUID is not a saved style.
    std::optional<NimboDisplayStyle> styleFor(const QString &identifier) const;
    std::optional<NimboDisplayStyle> defaultStyle() const;
};

// The global cover look (kept by the controller's style members).
struct NimboGlobalLook
{
    NimboStyle style = NimboStyle::frosted;
    NimboAppearance appearance;
    NimboTextConfiguration text;
    NimboClockConfiguration clock;
};

struct NimboCoverLook
{
    std::optional<NimboDisplayStylePreview> displayStylePreview;
    std::optional<NimboAppearanceDraft> appearancePreviewDraft;
    bool positionEditorOpen = false;
    bool previewsAgenda = false;
    bool previewsReminder = false;
    bool previewsTextPlaceholder = false;
    bool previewsAppearanceTransition = false;
    std::optional<NimboRestSchedulePreview> scheduledRestPreview;

    QHash<QString, QUuid> scheduledStyleIDs;
    std::optional<NimboStyle> scheduledRestAppearance;
    std::optional<NimboRestScheduleText> scheduledRestText;
    std::optional<NimboRestScheduleOverlays> scheduledRestOverlays;
    std::optional<bool> restTextVisibility;
    std::optional<bool> restClockVisibility;
    std::optional<QList<NimboSceneDisplay>> activeRestScene;

    std::optional<NimboStyle> sessionAppearance;
    std::optional<NimboStyle> previewAppearance;
    std::optional<NimboStyle> previousRandomAppearance;

    // Forgets what a rest set once no rest and no preview remain.
    void resetRestPresentation();
};
