// The whitelist of portable settings and the keys the reset clears.
#include "main/configuration/NimboConfiguration.h"

namespace {

using Rules = QMap<QString, SettingRule>;

// Splits at each single space and keeps empty parts, so a doubled space in a list would add an
// empty word to the choices. "fill fit adaptive" gives three words.
QStringList words(const char *list) { return QString::fromLatin1(list).split(QLatin1Char(' ')); }

// Three components, each with the bounds 0 and 1; every colour key in the tables below goes
// through this one rule.
SettingRule color() { return SettingRule::decimals(3, 0, 1); }
// Two coordinates with the bounds 0 and 1, used by the custom position keys. The overlays'
// positionX and positionY are separate fractions instead.
SettingRule point() { return SettingRule::decimals(2, 0, 1); }
SettingRule fraction() { return SettingRule::decimal(0, 1); }

// Shared by the overlay text's weight and the clock's clockWeight and dateWeight, so a word added
// here becomes a choice for all three.
const QStringList &textWeights()
{
    static const QStringList weights = words("ultraLight thin light regular medium semibold bold heavy black");
    return weights;
}

// Choices for the player and agenda positions. They differ from the overlay positions below:
// bottomCenter stands where those have bottom, and there is no automatic, center or top.
const QStringList &cardPositions()
{
    static const QStringList positions = words("topRight topLeft bottomRight bottomLeft bottomCenter custom");
    return positions;
}

// Choices for both the overlay text and the overlay clock, in the clock's flat form as well as in
// its per-style form.
const QStringList &overlayPositions()
{
    static const QStringList positions = words("automatic center top bottom topLeft topRight bottomLeft bottomRight custom");
    return positions;
}

// Rules for the keys inside nimboOverlayText. Each name may appear once only: a QMap holds one
// rule per key, and the duplicate assertion in rules() looks at top-level names, not at these
// nested ones.
Rules textRules()
{
    return {{QStringLiteral("enabled"), SettingRule::boolean()},
            {QStringLiteral("text"), SettingRule::string(512, 16384)},
            {QStringLiteral("position"), SettingRule::choice(overlayPositions())},
            {QStringLiteral("orientation"), SettingRule::choice(words("horizontal vertical"))},
            {QStringLiteral("positionX"), fraction()},
            {QStringLiteral("positionY"), fraction()},
            {QStringLiteral("letterSpacing"), SettingRule::decimal(0, 24)},
            {QStringLiteral("lineSpacing"), SettingRule::decimal(0, 24)},
            {QStringLiteral("fontFamily"), SettingRule::string(128, 512)},
            {QStringLiteral("color"), color()},
            {QStringLiteral("size"), SettingRule::decimal(12, 160)},
            {QStringLiteral("weight"), SettingRule::choice(textWeights())},
            {QStringLiteral("italic"), SettingRule::boolean()},
            {QStringLiteral("underlined"), SettingRule::boolean()},
            {QStringLiteral("struckThrough"), SettingRule::boolean()},
            {QStringLiteral("shadowEnabled"), SettingRule::boolean()},
            {QStringLiteral("shadowAngle"), SettingRule::decimal(0, 360)},
            {QStringLiteral("shadowColor"), color()},
            {QStringLiteral("opacity"), fraction()},
            {QStringLiteral("effect"), SettingRule::choice(words("fixed typewriter fadeIn"))},
            {QStringLiteral("typewriterLoops"), SettingRule::boolean()},
            {QStringLiteral("typewriterLoopInterval"), SettingRule::decimal(1, 10)},
            {QStringLiteral("typewriterSpeed"), SettingRule::choice(words("relaxed standard quick"))}};
}

// The options of one clock style. clockRules uses this map for digital, for flip and for the flat
// form, so a key or range changed here changes in all three places.
Rules clockOptionRules()
{
    // One list serves both palette and cardPalette, which keeps the two sets of choices identical.
    const QStringList palettes = words("white ice sand mint black custom");
    return {{QStringLiteral("scale"), SettingRule::decimal(0.5, 1.5)},
            {QStringLiteral("position"), SettingRule::choice(overlayPositions())},
            {QStringLiteral("positionX"), fraction()},
            {QStringLiteral("positionY"), fraction()},
            {QStringLiteral("palette"), SettingRule::choice(palettes)},
            {QStringLiteral("customColor"), color()},
            {QStringLiteral("opacity"), fraction()},
            {QStringLiteral("typeface"), SettingRule::choice(words("system rounded monospaced serif"))},
            {QStringLiteral("clockWeight"), SettingRule::choice(textWeights())},
            {QStringLiteral("dateWeight"), SettingRule::choice(textWeights())},
            {QStringLiteral("shadowEnabled"), SettingRule::boolean()},
            {QStringLiteral("shadowStrength"), fraction()},
            {QStringLiteral("shadowAngle"), SettingRule::decimal(0, 360)},
            {QStringLiteral("shadowColor"), color()},
            {QStringLiteral("cardFill"), SettingRule::choice(words("solid gradient"))},
            {QStringLiteral("cardPalette"), SettingRule::choice(palettes)},
            {QStringLiteral("customCardColor"), color()},
            {QStringLiteral("cardGradientEndColor"), color()},
            {QStringLiteral("seamColor"), color()},
            {QStringLiteral("seamWidth"), SettingRule::decimal(0.2, 2)},
            {QStringLiteral("seamOpacity"), fraction()},
            {QStringLiteral("showsDate"), SettingRule::boolean()},
            {QStringLiteral("dateOffsetX"), SettingRule::decimal(-64, 64)},
            {QStringLiteral("dateOffsetY"), SettingRule::decimal(-64, 64)},
            {QStringLiteral("showsSeconds"), SettingRule::boolean()},
            {QStringLiteral("dailyTypography"), SettingRule::boolean()}};
}

// Builds the rules inside nimboOverlayClock so that an option has a place at two depths: scale,
// for example, is covered directly under nimboOverlayClock and also under styles, then flip, then
// scale.
Rules clockRules()
{
    // The per-style form beside the older flat form; the key sets do not overlap.
    const SettingRule options = SettingRule::object(clockOptionRules());
    // The choices of style and the keys of styles name the same two styles; a further style has to
    // be added in both, or it could be chosen without having options of its own.
    Rules rules{{QStringLiteral("enabled"), SettingRule::boolean()},
                {QStringLiteral("style"), SettingRule::choice(words("digital flip"))},
                {QStringLiteral("styles"),
                 SettingRule::object({{QStringLiteral("digital"), options}, {QStringLiteral("flip"), options}})}};
    const Rules flat = clockOptionRules();
    // insert replaces the rule of an existing key, so the contains check lets enabled, style and
    // styles keep their own rules should an option ever take one of those names.
    for (auto it = flat.cbegin(); it != flat.cend(); ++it)
        if (!rules.contains(it.key()))
            rules.insert(it.key(), it.value());
    return rules;
}

// The single source for ruleKeys() and rules(). It is a list of pairs because a QMap sorts its
// keys: the row order written here survives in ruleKeys() and is lost in rules(). Each call builds
// the whole table again, which is why both callers keep their result in a static.
QList<QPair<QString, SettingRule>> ruleTable()
{
    // Lists used by more than one row are named once: styles serves nimboStyle and selectedStyles,
    // deliveries the three delivery keys, and displayTargets the two display target keys.
    const QStringList styles = words("tidalGlow frosted ribbed solid media");
    const QStringList deliveries = words("systemNotification floatingWindow screenOverlay");
    const QStringList displayTargets = words("automatic restScope allDisplays");
    // Built from overlayIDs(), so an identifier added there gets a shortcut rule here and, through
    // portableShortcutIDs(), also becomes a choice of disabledShortcuts.
    Rules overlayBindings;
    for (const QString &id : NimboConfiguration::overlayIDs())
        overlayBindings.insert(id, SettingRule::shortcut());
    // A row added here has two effects: its key joins the portable settings, and through
    // ruleKeys() it joins the keys that the reset clears. Renaming a key likewise takes the old
    // name out of both, unless it is added to the extra words in resetKeys().
    return {
        {QStringLiteral("hideAppRemindersOnRest"), SettingRule::boolean()},
        {QStringLiteral("preferredShortRestSound"),
         SettingRule::choice(words("mute random oceanWaves creek gentleRain fireplace nightTrain"))},
        {QStringLiteral("nimboStyle"), SettingRule::choice(styles)},
        {QStringLiteral("randomRestAppearance"),
         SettingRule::object({{QStringLiteral("enabled"), SettingRule::boolean()},
                              {QStringLiteral("usesAllStyles"), SettingRule::boolean()},
                              {QStringLiteral("selectedStyles"), SettingRule::choices(styles)}})},
        {QStringLiteral("frostStrengthFraction"), fraction()},
        {QStringLiteral("frostOpacity"), fraction()},
        {QStringLiteral("solidNimboColor"), color()},
        {QStringLiteral("ribbedNimboColor"), color()},
        {QStringLiteral("ribbedNimboWidth"), SettingRule::integer(10, 50)},
        {QStringLiteral("ribbedNimboTransparency"), fraction()},
        {QStringLiteral("ribbedNimboTextureStrength"), fraction()},
        {QStringLiteral("ribbedNimboCondensation"), SettingRule::boolean()},
        {QStringLiteral("ribbedNimboCondensationAmount"), fraction()},
        {QStringLiteral("ribbedNimboCondensationMotion"), SettingRule::boolean()},
        {QStringLiteral("tidalFirstColor"), color()},
        {QStringLiteral("tidalSecondColor"), color()},
        {QStringLiteral("nimboMediaSizing"), SettingRule::choice(words("fill fit adaptive"))},
        {QStringLiteral("nimboMediaAutoPlay"), SettingRule::boolean()},
        {QStringLiteral("nimboOverlayText"), SettingRule::object(textRules())},
        {QStringLiteral("nimboOverlayClock"), SettingRule::object(clockRules())},
        {QStringLiteral("restBatteryPreferences"),
         SettingRule::object({{QStringLiteral("enabled"), SettingRule::boolean()},
                              {QStringLiteral("showsPercentage"), SettingRule::boolean()},
                              {QStringLiteral("visibility"), SettingRule::choice(words("always onBattery"))},
                              {QStringLiteral("showsPowerStatus"), SettingRule::boolean()},
                              {QStringLiteral("customPosition"), point()}})},
        {QStringLiteral("restoreButtonPosition"),
         SettingRule::choice(words("bottom top topLeft topRight bottomLeft bottomRight custom"))},
        {QStringLiteral("restoreButtonAutoHide"), SettingRule::boolean()},
        {QStringLiteral("restoreButtonCustomPosition"), point()},
        {QStringLiteral("restoreButtonStyle"), SettingRule::choice(words("text eye raise"))},
        {QStringLiteral("restReminderPosition"), SettingRule::choice(words("topLeft topRight bottomLeft bottomRight"))},
        {QStringLiteral("nimboReminderBackdropEffect"), SettingRule::choice(words("dimOnly softBlur strongBlur custom"))},
        {QStringLiteral("nimboReminderBackdropDimPercent"), SettingRule::integer(0, 100)},
        {QStringLiteral("nimboReminderBackdropBlurPercent"), SettingRule::integer(0, 100)},
        {QStringLiteral("healthReminderDelivery"), SettingRule::choice(deliveries)},
        {QStringLiteral("healthReminderHealthDelivery"), SettingRule::choice(deliveries)},
        {QStringLiteral("healthReminderCustomDelivery"), SettingRule::choice(deliveries)},
        {QStringLiteral("restReminderDisplayTarget"), SettingRule::choice(displayTargets)},
        {QStringLiteral("nimboPlayerDisplayTarget"), SettingRule::choice(displayTargets)},
        {QStringLiteral("nimboPlayerPosition"), SettingRule::choice(cardPositions())},
        {QStringLiteral("nimboAgendaPosition"), SettingRule::choice(cardPositions())},
        {QStringLiteral("nimboPlayerCustomPosition"), point()},
        {QStringLiteral("nimboAgendaCustomPosition"), point()},
        {QStringLiteral("allowsMouseThrough"), SettingRule::boolean()},
        {QStringLiteral("rightClickTogglesNimbo"), SettingRule::boolean()},
        {QStringLiteral("menuIcon"),
         SettingRule::choice(words("nightMist moon sunset halfDark nimbo lightsOut closedCurtains topNimbo bottomNimbo "
                                   "coveredScreen hiddenScreen screenDown dualDisplays hiddenStack privacy"))},
        {QStringLiteral("appLanguage"), SettingRule::choice(words("system en ja de fr ko zh-Hans zh-Hant"))},
        {QStringLiteral("shortcutCode"), SettingRule::integer(0, 127)},
        {QStringLiteral("shortcutModifiers"), SettingRule::shortcutModifiers()},
        {QStringLiteral("overlayShortcutBindings"), SettingRule::object(overlayBindings)},
        {QStringLiteral("disabledShortcuts"), SettingRule::choices(NimboConfiguration::portableShortcutIDs())},
    };
}

} // namespace

// The base of two rules: the keys of overlayShortcutBindings and, extended by one more identifier,
// the choices of disabledShortcuts.
const QStringList &NimboConfiguration::overlayIDs()
{
    static const QStringList ids{QStringLiteral("overlayText"), QStringLiteral("overlayClock")};
    return ids;
}

// Gives overlayText, overlayClock and scope, in that order. scope can therefore be listed in
// disabledShortcuts but has no rule in overlayShortcutBindings, which is made from overlayIDs()
// alone.
const QStringList &NimboConfiguration::portableShortcutIDs()
{
    static const QStringList ids = overlayIDs() + QStringList{QStringLiteral("scope")};
    return ids;
}

const QStringList &NimboConfiguration::ruleKeys()
{
    // The table is built and walked once, on the first call; later calls return the same list, so
    // references and iterators into it stay valid.
    static const QStringList keys = [] {
        QStringList list;
        for (const auto &row : ruleTable())
            list << row.first;
        return list;
    }();
    return keys;
}

// Lookup form of the table, from a top-level key to its rule, built once on first use. Iterating
// over it goes by key order, not by table order.
const QMap<QString, SettingRule> &NimboConfiguration::rules()
{
    static const QMap<QString, SettingRule> table = [] {
        QMap<QString, SettingRule> map;
        for (const auto &row : ruleTable()) {
            // A key listed twice would silently keep only its later rule, because insert
            // overwrites. The assertion stops a debug build on the first such row; builds with
            // Qt's assertions disabled skip the check.
            Q_ASSERT(!map.contains(row.first));
            map.insert(row.first, row.second);
        }
        return map;
    }();
    return table;
}

// The union of every portable key and the extra names below. None of the extra names has a row in
// the table, so they are cleared by a reset without being portable. The saved profile list,
// nimboConfigurationProfiles, is in neither part.
const QSet<QString> &NimboConfiguration::resetKeys()
{
    static const QSet<QString> keys = [] {
        // Taking begin and end from two calls works only because ruleKeys() returns a reference to
        // one static list; with a returned copy the iterators would belong to different lists.
        QSet<QString> set(ruleKeys().cbegin(), ruleKeys().cend());
        // The compiler joins the adjacent literals into one string, so each line but the last
        // needs its trailing space. Without it the end of the first line would read
        // verifyRestoreselectedDisplayIdentifiers, and neither key would be in the set.
        for (const QString &key :
             words("blackNimbo frostStrength customMenuIcon showDockIcon showMenuBarIcon verifyRestore "
                   "selectedDisplayIdentifiers keepWorkDisplay workDisplayIdentifier rightClickNimboScope "
                   "rightClickDisplayIdentifiers displayShortcutBindings displayShortcutSlots shortcutBuiltInDisplay "
                   "modeShortcutBindings overlayShortcutDefaultsInitialized healthReminderState "
                   "healthReminderSnoozeMinutes healthRemindersEnabled nimboMediaAsset nimboPlayerEnabled "
                   "nimboMediaAudioEnabled nimboMediaVolume nimboMediaLoops nimboAgendaPreferences "
                   "nimboLocalAutomationEnabled nimboAutomaticBrightnessEnabled nimboAutomaticBrightnessDisplays "
                   "protectMirroredPresentations nimboKeyboardProtection hidePointerInBlackScreen onboardingAtLaunch "
                   "nimboReminderVisibility ambientSound ambientSoundVolume ambientSoundDurationMinutes "
                   "preferredShortRestDuration shortRestMenuPrefersAmbientTab lastCreatedCustomReminderDelivery "
                   "keepAwakeStartup nimboIdleMode restReminderTargetDisplayID nimboPlayerTargetDisplayID "
                   "nimboRestSchedules restPowerPreferences nimboRestScenes nimboLocalModeScripts"))
            set.insert(key);
        return set;
    }();
    return keys;
}
