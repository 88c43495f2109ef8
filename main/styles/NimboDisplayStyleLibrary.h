#pragma once

#include "main/styles/NimboDisplayStyle.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>

class UserDefaults;

// The user's named display styles in their order, the default style, the
// per-display assignments and the agenda cards closed per display and style.
// Kept in memory and written back to the settings store after every change;
// the store is read once, at construction.
class NimboDisplayStyleLibrary
{
public:
    static constexpr const char *kDefaultsKey = "nimboDisplayStyleLibraryV2";
    static constexpr const char *kLegacyDefaultsKey = "nimboDisplayStyleLibrary";

    // The direction of a reorder.
    enum class Move { top, up, down };

    // display key -> style identifier
    using Assignments = QMap<QString, QUuid>;
    // display key -> (style identifier text -> agenda kinds)
    using Dismissals = QMap<QString, QMap<QString, QStringList>>;

    explicit NimboDisplayStyleLibrary(UserDefaults &defaults);
    NimboDisplayStyleLibrary(const NimboDisplayStyleLibrary &) = delete;
    NimboDisplayStyleLibrary &operator=(const NimboDisplayStyleLibrary &) = delete;

    const QList<NimboDisplayStyle> &styles() const { return m_styles; }
    std::optional<QUuid> defaultStyleID() const { return m_defaultStyleID; }
    const Assignments &assignments() const { return m_assignments; }
    const Dismissals &dismissedAgendaCards() const { return m_dismissedAgendaCards; }
    bool requiresNamedDefault() const { return m_requiresNamedDefault; }
    bool hasAddedBusyMacStyle() const { return m_hasAddedBusyMacStyle; }

    // Called once after each change made through the operations below that
    // say so, after the new state is written.
    std::function<void()> onChange;

    // The display's assigned style, else (also when the assignment names a
    // style that is gone) the default; none without a default style.
    std::optional<NimboDisplayStyle> style(const QString &displayKey) const;

    // Each of these refuses input that cannot apply without any effect, and
    // otherwise writes the store and calls onChange.
    void save(const NimboDisplayStyle &style);
    void remove(const QUuid &styleID);
    std::optional<std::pair<int, int>> moveIndices(const QUuid &styleID, Move move) const;
    void move(const QUuid &styleID, Move move);
    void setDefault(const std::optional<QUuid> &styleID);
    void assign(const std::optional<QUuid> &styleID, const QString &displayKey);
    bool isAgendaCardHidden(NimboAgendaKind kind, const QString &displayKey, const QUuid &styleID) const;
    void hideAgendaCard(NimboAgendaKind kind, const QString &displayKey, const QUuid &styleID);
    void reset();

    // Deletes an imported media file's copy once neither the global look nor
    // any style (also under the older key) uses it.
    void removeMediaIfUnused(const std::optional<NimboMediaAsset> &asset) const;

    // ---- Starter and preset styles ----
    static NimboDisplayStyle starterStyle(NimboStyle kind);
    static QList<NimboDisplayStyle> presetStyles();
    // Renames the styles that carry a preset's name in any language into
    // the interface language; persists and reports a change when `persisting`.
    void followInterfaceLanguage(bool persisting = true);

    // ---- Launch and migration (none of these calls onChange) ----

    // Run once at every launch, after the global cover look is loaded: makes
    // sure a default style exists (filling an empty library with the presets
    // and, when `migratingLegacyAppearance`, giving the default the older
    // global look), offers the busy-text style once and names placeholder-named
    // styles.
    void ensureDefaultStyle(bool migratingLegacyAppearance);
    // A new style (not stored) from the global cover look.
    NimboDisplayStyle makeStyle(const QString &name) const;
    // Overwrites the default style's look with the global cover look.
    void applyLegacyConfiguration();

    // ---- Configuration backups ----

    // Merges a profile's styles (profile order first); a default identifier
    // that names no merged style leaves the current default.
    void applyConfigurationStyles(const QList<NimboDisplayStyle> &incoming, const QUuid &defaultID);

private:
    void persist(bool notify);
    void keepAsideUnreadableDocument();
    void clearDismissals(NimboAgendaKind kind, const QUuid &styleID);
    void installStarterStyles();
    static NimboDisplayStyle pureBlackStyle();
    static NimboDisplayStyle busyTextStyle();
    int indexOf(const QUuid &styleID) const;
    bool hasStyle(const QUuid &styleID) const { return indexOf(styleID) >= 0; }

    UserDefaults &m_defaults;
    QList<NimboDisplayStyle> m_styles;
    std::optional<QUuid> m_defaultStyleID;
    Assignments m_assignments;
    Dismissals m_dismissedAgendaCards;
    bool m_requiresNamedDefault = false;
    bool m_hasAddedBusyMacStyle = false;
    // The stored document when loading it lost something; kept aside before
    // the first write replaces it.
    std::optional<QVariant> m_unreadableDocument;
};

template<>
struct NimboEnumCases<NimboDisplayStyleLibrary::Move>
{
    static constexpr bool stored = true;
    static constexpr auto names = std::to_array<const char *>({"top", "up", "down"});
};
