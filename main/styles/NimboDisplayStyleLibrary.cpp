/*
 * Keeps the display styles in memory and mirrors them as one document in the settings store. The
 * constructor reads the current key, or the older key when the current one holds no dictionary,
 * and salvages what it can. Each changing operation checks its input, edits the members and then
 * calls persist(), which rewrites the whole document and reports the change. When loading lost
 * something from the current key, the original value is held until the first write and put aside
 * just before it. Media copies are removed last, because the check for remaining users looks at
 * the lists as they then stand.
 */
#include "main/styles/NimboDisplayStyleLibrary.h"

#include "main/styles/StyleValues.h"
#include "main/shell/UnreadableSettings.h"
#include "platform/UserDefaults.h"

namespace {

const QString kStyles = QStringLiteral("styles");
const QString kDisplays = QStringLiteral("displays");
const QString kDismissed = QStringLiteral("dismissedAgendaCards");
const QString kBusyAdded = QStringLiteral("hasAddedBusyMacStyle");
const QString kDefault = QStringLiteral("default");

// "styles" as an array of dictionaries; none when it has another shape.
std::optional<QVariantList> styleDictionaries(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList list = value.toList();
    // One entry that is not a dictionary rejects the whole array. A dictionary that is merely no
    // valid style passes here and is skipped singly in readStyles().
    for (const QVariant &entry : list)
        if (entry.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
    return list;
}

// A dictionary of strings; none when it has another shape.
std::optional<QMap<QString, QString>> stringDictionary(const QVariant &value)
{
    const auto map = StyleValues::dictionary(value);
    if (!map)
        return std::nullopt;
    QMap<QString, QString> out;
    for (auto it = map->cbegin(); it != map->cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            return std::nullopt;
        out.insert(it.key(), it.value().toString());
    }
    return out;
}

// All or nothing: a wrong shape at any level, even a single kind that is not a string, gives none
// instead of a partial result.
std::optional<NimboDisplayStyleLibrary::Dismissals> dismissals(const QVariant &value)
{
    const auto displays = StyleValues::dictionary(value);
    if (!displays)
        return std::nullopt;
    NimboDisplayStyleLibrary::Dismissals out;
    for (auto display = displays->cbegin(); display != displays->cend(); ++display) {
        const auto styles = StyleValues::dictionary(display.value());
        if (!styles)
            return std::nullopt;
        QMap<QString, QStringList> perStyle;
        for (auto style = styles->cbegin(); style != styles->cend(); ++style) {
            if (style.value().typeId() != QMetaType::QVariantList)
                return std::nullopt;
            QStringList kinds;
            for (const QVariant &kind : style.value().toList()) {
                if (kind.typeId() != QMetaType::QString)
                    return std::nullopt;
                kinds << kind.toString();
            }
            perStyle.insert(style.key(), kinds);
        }
        out.insert(display.key(), perStyle);
    }
    return out;
}

// The styles of a stored library document, rejected entries skipped.
QList<NimboDisplayStyle> readStyles(const QVariantMap &document, bool *lostSome = nullptr)
{
    QList<NimboDisplayStyle> styles;
    const auto entries = styleDictionaries(document.value(kStyles));
    if (!entries) {
        // A missing key simply means no styles. Only a value of the wrong shape counts as a loss.
        if (lostSome && document.contains(kStyles))
            *lostSome = true;
        return styles;
    }
    for (const QVariant &entry : *entries) {
        if (const auto style = NimboDisplayStyle::fromSaved(entry.toMap()))
            styles.append(*style);
        else if (lostSome)
            *lostSome = true;
    }
    return styles;
}

} // namespace

// The styles are loaded first because the default and the assignments are kept only if hasStyle()
// finds them. A default or assignment that names no loaded style is dropped without counting as a
// loss by itself; the loss is recorded where a style entry or a whole section could not be read.
// Nothing is written here, so an unreadable document stays in the store until a later change.
NimboDisplayStyleLibrary::NimboDisplayStyleLibrary(UserDefaults &defaults)
    : m_defaults(defaults)
{
    // 2. The current document, else the older one.
    const QVariant current = m_defaults.value(QLatin1String(kDefaultsKey));
    std::optional<QVariantMap> document = StyleValues::dictionary(current);
    const bool fromCurrent = document.has_value();
    // Covers a value that is present but no dictionary. It is remembered even though the older
    // document may then supply the styles, because the next write goes to this key and would
    // overwrite it.
    if (current.isValid() && !fromCurrent)
        m_unreadableDocument = current;
    if (!document)
        document = StyleValues::dictionary(m_defaults.value(QLatin1String(kLegacyDefaultsKey)));
    if (!document)
        return;

    // 3.
    bool lostSome = false;
    m_styles = readStyles(*document, &lostSome);
    // Built-in names show in the interface language; the stored text follows
    // with the next change.
    followInterfaceLanguage(false);
    m_hasAddedBusyMacStyle = StyleValues::boolean(document->value(kBusyAdded)).value_or(false);

    // 4.-5.
    if (const auto id = StyleValues::uuid(document->value(kDefault)); id && hasStyle(*id))
        m_defaultStyleID = id;

    // 6.
    if (const auto cards = dismissals(document->value(kDismissed)))
        m_dismissedAgendaCards = *cards;
    else if (document->contains(kDismissed))
        lostSome = true;

    // 7. Assignments to styles that are gone are dropped.
    if (const auto displays = stringDictionary(document->value(kDisplays))) {
        for (auto it = displays->cbegin(); it != displays->cend(); ++it)
            if (const auto id = StyleValues::uuid(it.value()); id && hasStyle(*id))
                m_assignments.insert(it.key(), *id);
    } else if (document->contains(kDisplays)) {
        lostSome = true;
    }

    // The older key is never written, so only the current one needs a copy.
    if (lostSome && fromCurrent)
        m_unreadableDocument = current;
}

// Gives the first match, or -1 when there is none. The position is valid only until the list is
// next reordered, extended or shortened.
int NimboDisplayStyleLibrary::indexOf(const QUuid &styleID) const
{
    for (int i = 0; i < m_styles.size(); ++i)
        if (m_styles[i].id == styleID)
            return i;
    return -1;
}

// Acts at most once per loaded document: the held value is cleared after being put aside, so later
// writes pass straight through.
void NimboDisplayStyleLibrary::keepAsideUnreadableDocument()
{
    if (!m_unreadableDocument)
        return;
    UnreadableSettings::keepAside(m_defaults, QLatin1String(kDefaultsKey), *m_unreadableDocument);
    m_unreadableDocument.reset();
}

// Rebuilds the whole document from the members, so any state that should survive a restart has to
// be added here and read in the constructor. The old value is put aside before setValue() replaces
// it, and onChange runs last so that a listener finds the store already up to date.
void NimboDisplayStyleLibrary::persist(bool notify)
{
    // 1.
    QVariantList styles;
    for (const NimboDisplayStyle &style : std::as_const(m_styles))
        styles.append(style.saved());
    QVariantMap displays;
    for (auto it = m_assignments.cbegin(); it != m_assignments.cend(); ++it)
        displays.insert(it.key(), StyleValues::uuidText(it.value()));
    QVariantMap dismissed;
    for (auto display = m_dismissedAgendaCards.cbegin(); display != m_dismissedAgendaCards.cend(); ++display) {
        QVariantMap perStyle;
        // Converts the QStringList to a QVariantList, the only list type that dismissals() accepts
        // when reading; a string list has a different type id.
        for (auto style = display.value().cbegin(); style != display.value().cend(); ++style)
            perStyle.insert(style.key(), QVariant(style.value()).toList());
        dismissed.insert(display.key(), perStyle);
    }
    QVariantMap document{
        {kStyles, styles},
        {kDisplays, displays},
        {kDismissed, dismissed},
        {kBusyAdded, m_hasAddedBusyMacStyle},
    };
    // Without a default the key is left out, which reads back as no default.
    if (m_defaultStyleID)
        document.insert(kDefault, StyleValues::uuidText(*m_defaultStyleID));

    // 2.
    keepAsideUnreadableDocument();
    m_defaults.setValue(QLatin1String(kDefaultsKey), document);

    // 3.
    if (notify && onChange)
        onChange();
}

std::optional<NimboDisplayStyle> NimboDisplayStyleLibrary::style(const QString &displayKey) const
{
    // An assignment to a style that is gone counts as none, as the style
    // pane shows it: the display follows the default style.
    if (const auto it = m_assignments.constFind(displayKey); it != m_assignments.cend() && indexOf(it.value()) >= 0)
        return m_styles[indexOf(it.value())];
    if (!m_defaultStyleID)
        return std::nullopt;
    // The default is looked up as well, so an identifier without a style gives none instead of an
    // invalid index.
    const int index = indexOf(*m_defaultStyleID);
    return index >= 0 ? std::optional(m_styles[index]) : std::nullopt;
}

// Adds a style or, when its identifier is known, replaces the stored one in place so that the
// order is kept. The name is trimmed and then cut to the share file's limit; a name of spaces only
// makes the whole call do nothing.
void NimboDisplayStyleLibrary::save(const NimboDisplayStyle &style)
{
    // 1.
    const QString name =
        StyleValues::prefixCharacters(StyleValues::trimmed(style.name), NimboDisplayStyle::kMaxShareNameCharacters);
    if (name.isEmpty())
        return;
    NimboDisplayStyle updated = style;
    updated.name = name;

    std::optional<NimboMediaAsset> replacedMedia;
    const int index = indexOf(updated.id);
    if (index >= 0) {
        // 2.
        const NimboDisplayStyle &current = m_styles[index];
        // Copied before the style is overwritten: `current` refers into the list, and after the
        // assignment below it would show the new media.
        replacedMedia = current.appearance.mediaAsset;
        // Changing whether events are shown, in either direction or to none, brings back event
        // cards that were closed for this style on any display. The reminders below work the same
        // way.
        if (current.showsEvents != updated.showsEvents)
            clearDismissals(NimboAgendaKind::events, updated.id);
        if (current.showsReminders != updated.showsReminders)
            clearDismissals(NimboAgendaKind::reminders, updated.id);
        m_styles[index] = updated;
    } else {
        // 3.
        m_styles.append(updated);
    }
    // 4.
    persist(true);
    // 5.
    if (replacedMedia != updated.appearance.mediaAsset)
        removeMediaIfUnused(replacedMedia);
}

// Removes one kind for a style on every display and prunes what becomes empty: if the last kind of
// the only style under a display goes, the style entry and then the display entry go too. It does
// not write the store; save() does that afterwards.
void NimboDisplayStyleLibrary::clearDismissals(NimboAgendaKind kind, const QUuid &styleID)
{
    const QString kindName = NimboEnum::rawValue(kind);
    const QString idText = StyleValues::uuidText(styleID);
    // The loop has no step of its own, because erasing already returns the next entry and
    // advancing again would skip one.
    for (auto display = m_dismissedAgendaCards.begin(); display != m_dismissedAgendaCards.end();) {
        auto list = display->find(idText);
        if (list != display->end()) {
            list->removeAll(kindName);
            if (list->isEmpty())
                display->erase(list);
        }
        if (display->isEmpty())
            display = m_dismissedAgendaCards.erase(display);
        else
            ++display;
    }
}

// Deletes a style with everything that refers to it: assignments, closed cards and the default.
// Displays that had it assigned then follow the default style. An unknown identifier changes
// nothing.
void NimboDisplayStyleLibrary::remove(const QUuid &styleID)
{
    // 1.
    const int index = indexOf(styleID);
    if (index < 0)
        return;
    // 2.
    const NimboDisplayStyle removed = m_styles[index];
    m_styles.removeIf([&](const NimboDisplayStyle &s) { return s.id == styleID; });
    // 3.
    m_assignments.removeIf([&](const auto &entry) { return entry.value() == styleID; });
    // 4.
    const QString idText = StyleValues::uuidText(styleID);
    for (auto display = m_dismissedAgendaCards.begin(); display != m_dismissedAgendaCards.end();) {
        display->remove(idText);
        if (display->isEmpty())
            display = m_dismissedAgendaCards.erase(display);
        else
            ++display;
    }
    // 5.
    if (m_defaultStyleID == styleID) {
        // When a default is required, the first remaining style takes over. If the removed style
        // was the last one, a frosted starter is added and made the default, so the library does
        // not end up empty.
        if (m_requiresNamedDefault && !m_styles.isEmpty())
            m_defaultStyleID = m_styles.first().id;
        else
            m_defaultStyleID.reset();
        if (m_requiresNamedDefault && !m_defaultStyleID) {
            const NimboDisplayStyle starter = starterStyle(NimboStyle::frosted);
            m_styles.append(starter);
            m_defaultStyleID = starter.id;
        }
    }
    // 6.-7.
    persist(true);
    removeMediaIfUnused(removed.appearance.mediaAsset);
}

// Gives the current and the target position, or none when the move would change nothing or leave
// the list. With three styles, moving the last to the top gives {2, 0}, while moving it down gives
// target 3 and so none.
std::optional<std::pair<int, int>> NimboDisplayStyleLibrary::moveIndices(const QUuid &styleID, Move move) const
{
    // 1.
    const int index = indexOf(styleID);
    if (index < 0)
        return std::nullopt;
    // 2.
    int target = 0;
    switch (move) {
    case Move::top:
        if (index == 0)
            return std::nullopt;
        target = 0;
        break;
    case Move::up: target = index - 1; break;
    case Move::down: target = index + 1; break;
    }
    // 3.
    if (target < 0 || target >= m_styles.size())
        return std::nullopt;
    return std::pair{index, target};
}

void NimboDisplayStyleLibrary::move(const QUuid &styleID, Move move)
{
    // 4.
    const auto indices = moveIndices(styleID, move);
    if (!indices)
        return;
    // The target counts positions after the removal, so no correction is needed. For A, B, C,
    // moving A down gives {0, 1}: taking A leaves B, C, and inserting at 1 gives B, A, C.
    const NimboDisplayStyle style = m_styles.takeAt(indices->first);
    m_styles.insert(indices->second, style);
    persist(true);
}

// An unchanged value returns early, so it causes neither a write nor a notification. Clearing the
// default is refused while a named default is required, and an identifier without a style is
// ignored.
void NimboDisplayStyleLibrary::setDefault(const std::optional<QUuid> &styleID)
{
    // 1.
    if (styleID == m_defaultStyleID)
        return;
    // 2.
    if (!styleID) {
        if (m_requiresNamedDefault)
            return;
        m_defaultStyleID.reset();
        persist(true);
        return;
    }
    // 3.
    if (!hasStyle(*styleID))
        return;
    // 4.
    m_defaultStyleID = styleID;
    persist(true);
}

// None removes the display's own assignment, after which style() falls back to the default.
// Clearing a display that has no assignment counts as unchanged and writes nothing.
void NimboDisplayStyleLibrary::assign(const std::optional<QUuid> &styleID, const QString &displayKey)
{
    // 1.
    if (displayKey.isEmpty())
        return;
    // 2.
    const auto it = m_assignments.constFind(displayKey);
    const std::optional<QUuid> current = it != m_assignments.cend() ? std::optional(it.value()) : std::nullopt;
    if (current == styleID)
        return;
    // 3.
    if (styleID && !hasStyle(*styleID))
        return;
    // 4.
    if (styleID)
        m_assignments.insert(displayKey, *styleID);
    else
        m_assignments.remove(displayKey);
    persist(true);
}

bool NimboDisplayStyleLibrary::isAgendaCardHidden(NimboAgendaKind kind, const QString &displayKey,
                                                  const QUuid &styleID) const
{
    // Uses value(), which gives an empty result for a missing display or style, so asking adds no
    // entries to the maps.
    return m_dismissedAgendaCards.value(displayKey)
        .value(StyleValues::uuidText(styleID))
        .contains(NimboEnum::rawValue(kind));
}

void NimboDisplayStyleLibrary::hideAgendaCard(NimboAgendaKind kind, const QString &displayKey, const QUuid &styleID)
{
    if (!hasStyle(styleID) || isAgendaCardHidden(kind, displayKey, styleID))
        return;
    // Here operator[] creates the missing levels on purpose. The check above keeps a kind from
    // being listed twice.
    m_dismissedAgendaCards[displayKey][StyleValues::uuidText(styleID)].append(NimboEnum::rawValue(kind));
    persist(true);
}

// Empties the library and, when a default is required, fills it again with the starter styles. The
// media assets are collected before the lists are cleared and judged only at the end, so a file
// that a new starter style uses is kept.
void NimboDisplayStyleLibrary::reset()
{
    // 1.
    QList<NimboMediaAsset> media;
    for (const NimboDisplayStyle &style : std::as_const(m_styles))
        if (style.appearance.mediaAsset)
            media.append(*style.appearance.mediaAsset);
    // 2.
    m_styles.clear();
    m_defaultStyleID.reset();
    m_assignments.clear();
    m_dismissedAgendaCards.clear();
    // 3.
    if (m_requiresNamedDefault)
        installStarterStyles();
    // 4.
    if (m_defaults.value(QLatin1String(kLegacyDefaultsKey)).isValid() || m_requiresNamedDefault) {
        persist(true);
    } else {
        // This branch does not go through persist(), so it has to put the unreadable document
        // aside and call onChange itself.
        keepAsideUnreadableDocument();
        m_defaults.remove(QLatin1String(kDefaultsKey));
        if (onChange)
            onChange();
    }
    // 5.
    for (const NimboMediaAsset &asset : std::as_const(media))
        removeMediaIfUnused(asset);
}

// Call it only after the owning style has been changed or removed in m_styles; otherwise that
// style still counts as a user and the file stays. Each check returns at the first match, and the
// copy is deleted only when none of them finds the asset.
void NimboDisplayStyleLibrary::removeMediaIfUnused(const std::optional<NimboMediaAsset> &asset) const
{
    // 1.
    if (!asset)
        return;
    // 2. The global cover look.
    const QVariant global = m_defaults.value(QStringLiteral("nimboMediaAsset"));
    // The global look is stored as bytes, so it is decoded before the comparison; a value of
    // another type counts as no use.
    if (global.typeId() == QMetaType::QByteArray && NimboMediaAsset::load(global.toByteArray()) == asset)
        return;
    // 3.
    for (const NimboDisplayStyle &style : m_styles)
        if (style.appearance.mediaAsset == asset)
            return;
    // 4. Styles an older version still lists.
    if (const auto legacy = StyleValues::dictionary(m_defaults.value(QLatin1String(kLegacyDefaultsKey))))
        for (const NimboDisplayStyle &style : readStyles(*legacy))
            if (style.appearance.mediaAsset == asset)
                return;
    // 5.
    asset->removeLocalCopy();
}
