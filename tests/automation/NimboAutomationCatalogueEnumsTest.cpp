// The catalogue's enumerated argument values are literals in its JSON text;
// these tests hold each list against the model enumeration it names, so a
// case added to or reordered in a model fails here until the catalogue
// follows.
#include "main/automation/NimboAutomationStyleOverlay.h"
#include "main/automation/NimboAutomationTool.h"
#include "main/media/NimboMediaSizing.h"
#include "main/notices/NimboReminderBackdrop.h"
#include "main/reminders/HealthReminderIcon.h"
#include "main/reminders/NimboReminderDeliveries.h"
#include "main/rest/NimboRestSound.h"
#include "main/rest/NimboTimedRest.h"
#include "main/styles/NimboStyle.h"
#include "main/styles/OverlayEnumerations.h"
#include "main/styles/StyleEnumerations.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using Lists = std::map<QString, QStringList>;

// Stores the schema's own list under path, then follows "items" to any depth. An array argument
// whose elements are enumerated is therefore found one level down, as
// "set_random_appearance/styles/items". Nested "properties" are not followed, and a schema with
// neither key adds nothing.
void collectEnums(const QString &path, const QJsonObject &schema, Lists &found)
{
    if (schema.contains(QStringLiteral("enum"))) {
        QStringList values;
        // Numbers are turned into text so that one list type serves both kinds of value. A JSON 5
        // is held as a double and comes out as "5", the same text numbers() makes from the integer
        // 5.
        for (const QJsonValue &value : schema.value(QStringLiteral("enum")).toArray())
            values.append(value.isString() ? value.toString() : QString::number(value.toDouble()));
        found[path] = values;
    }
    if (schema.value(QStringLiteral("items")).isObject())
        collectEnums(path + QStringLiteral("/items"), schema.value(QStringLiteral("items")).toObject(), found);
}

// "tool/argument" (or "…/items" inside an array) for every "enum" of the
// catalogue; the shared reminder fields are listed once as their own.
Lists catalogueEnums()
{
    Lists found;
    // Passed over under the two tools that merge them, a shared field such as the icon appears as
    // "customReminderFields/icon" and not again as "create_reminder/icon".
    const QJsonObject &shared = NimboAutomationTool::customReminderFields();
    for (auto it = shared.begin(); it != shared.end(); ++it)
        collectEnums(QStringLiteral("customReminderFields/") + it.key(), it.value().toObject(), found);
    for (const NimboAutomationTool &tool : NimboAutomationTool::all()) {
        // Only these two tools skip the shared keys. Another tool with an argument of the same
        // name keeps its own entry, which is why "set_reminder_delivery/delivery" is listed beside
        // "customReminderFields/delivery".
        const bool mergesShared = tool.name == QLatin1String("create_reminder") || tool.name == QLatin1String("update_reminder");
        for (auto it = tool.properties.begin(); it != tool.properties.end(); ++it)
            if (!mergesShared || !shared.contains(it.key()))
                collectEnums(tool.name + QLatin1Char('/') + it.key(), it.value().toObject(), found);
    }
    return found;
}

// For enumerations with a NimboEnumCases table. The names are taken in table order, and that order
// is part of what the tests compare.
template<typename E>
QStringList namesOf()
{
    QStringList names;
    for (const char *name : NimboEnumCases<E>::names)
        names.append(QString::fromLatin1(name));
    return names;
}

// For enumerations that offer a function giving their cases and another giving each case's text. E
// occurs in no parameter, so callers must name it, while the other two types are deduced. allCases
// is called here, so a plain container has to be wrapped in a lambda, as the sounds are.
template<typename E, typename AllCases, typename RawValue>
QStringList namesOf(AllCases allCases, RawValue raw)
{
    QStringList names;
    for (E value : allCases())
        names.append(raw(value));
    return names;
}

// Writes integers in the same form collectEnums() gives numeric catalogue values, so both sides
// compare as text.
QStringList numbers(const QList<int> &values)
{
    QStringList names;
    for (int value : values)
        names.append(QString::number(value));
    return names;
}

// Finds the cases by counting up from 0 until rawValue() gives an empty text. This relies on the
// cases being numbered without gaps and on the first number past the last case having no text; a
// gap would cut the list short there.
QStringList deliveryNames()
{
    QStringList names;
    for (int i = 0; !rawValue(NimboReminderDelivery(i)).isEmpty(); ++i)
        names.append(rawValue(NimboReminderDelivery(i)));
    return names;
}

// Each list with a model in the program, and the values the model gives.
Lists modelLists()
{
    const QStringList styles = namesOf<NimboStyle>();
    // "automatic" is added by hand because it does not come from the NimboTextWeight names. It has
    // to stand first, since the lists are compared in order.
    const QStringList weights = QStringList{QStringLiteral("automatic")} + namesOf<NimboTextWeight>();
    const QStringList deliveries = deliveryNames();
    // The sounds, then the selections that name none.
    const QStringList sounds = namesOf<NimboRestSound>(
        [] { return NimboRestSounds::allCases; }, [](NimboRestSound s) { return NimboRestSounds::rawValue(s); });
    // The argument is given in minutes, so each duration is converted to its number instead of its
    // name.
    QList<int> minutes;
    for (NimboRestDuration d : NimboRestDurations::allCases)
        minutes.append(NimboRestDurations::minutes(d));
    // The keys must be spelled as catalogueEnums() builds them. Values outside a model are joined
    // on per tool: both sound arguments accept "random", but only the short rest accepts "mute".
    // rawValue() is called for two overlay enumerations, so lambdas with a typed parameter settle
    // which one is meant.
    return {
        {"start_short_rest/minutes", numbers(minutes)},
        {"start_short_rest/sound", sounds + QStringList{QStringLiteral("random"), QStringLiteral("mute")}},
        {"set_ambient_sound/sound", sounds + QStringList{QStringLiteral("random")}},
        {"set_ambient_sound/volume_percent", numbers(NimboRestSounds::ambientVolumeLevels)},
        {"set_ambient_sound/duration_minutes", numbers(NimboRestSounds::ambientDurations)},
        {"set_appearance/style", styles},
        {"set_random_appearance/styles/items", styles},
        {"create_rest_schedule/appearance", QStringList{QStringLiteral("follow")} + styles},
        {"set_appearance/media_sizing",
         namesOf<NimboMediaSizing>(NimboMediaSizingName::allCases, NimboMediaSizingName::rawValue)},
        {"set_clock_style/style", namesOf<NimboClockStyle>()},
        {"set_clock_style/clock_font", namesOf<NimboClockTypeface>()},
        {"set_clock_style/clock_weight", weights},
        {"set_clock_style/date_weight", weights},
        {"set_rest_reminder_position/position", namesOf<NimboRestReminderPosition>()},
        {"set_overlay_card_position/position", namesOf<NimboOverlayCardPosition>()},
        {"customReminderFields/icon",
         namesOf<HealthReminderIcon>(HealthReminderIcons::allCases, HealthReminderIcons::rawValue)},
        {"customReminderFields/delivery", deliveries},
        {"set_reminder_delivery/delivery", deliveries},
        {"set_reminder_backdrop/effect", namesOf<NimboReminderBackdropEffect>()},
        {"set_style_overlay_visibility/overlay",
         namesOf<NimboAutomationStyleOverlay>(NimboAutomationOverlays::allOverlays,
                                              [](NimboAutomationStyleOverlay o) { return NimboAutomationOverlays::rawValue(o); })},
        {"set_style_overlay_visibility/visibility",
         namesOf<NimboAutomationOverlayVisibility>(
             NimboAutomationOverlays::allVisibilities,
             [](NimboAutomationOverlayVisibility v) { return NimboAutomationOverlays::rawValue(v); })},
    };
}

// Lists whose model enumeration the program does not have yet; the
// subsystem that brings one moves its lists into modelLists().
const std::set<QString> &listsAwaitingAModel()
{
    static const std::set<QString> lists{
        "change_brightness_scene/action", "change_brightness_scene/scene",   "set_rest_mode/scope",
        "set_operation_mode/mode",
        "set_overlay/overlay",            "set_overlay/scope",               "set_workplace_icon/icon",
        "set_mode_rule/behavior",         "set_idle_mode/minutes",           "move_display_style/direction",
        "create_rest_schedule/scope",     "create_rest_schedule/text_mode",  "set_rest_power_mode/mode",
        "set_keep_awake_mode/mode",       "set_battery_indicator/visibility", "set_reminder_delivery/category",
        "set_rest_reminder_displays/mode", "set_player_displays/mode",
        "set_player_style/style",         "set_overlay_card_position/card",
    };
    return lists;
}

} // namespace

// Goes from the models to the catalogue. QStringList equality looks at order as well as content,
// so two swapped cases fail just as a missing one does.
TEST(NimboAutomationCatalogueEnums, EveryListWithAModelMatchesItsCasesInOrder)
{
    const Lists catalogue = catalogueEnums();
    for (const auto &[path, cases] : modelLists()) {
        SCOPED_TRACE(path.toStdString());
        // This has to be an ASSERT, because at() below would throw for a missing path. It ends the
        // test at the first missing list, whereas a mere mismatch lets the loop go on to the next
        // one.
        ASSERT_TRUE(catalogue.count(path)) << "the catalogue has no list here";
        EXPECT_EQ(catalogue.at(path), cases);
    }
}

// Goes the other way, from the catalogue to the models: a new list must be given a model or be
// entered as waiting for one. The last loop keeps the waiting set current, since an entry whose
// list has left the catalogue or been renamed fails.
TEST(NimboAutomationCatalogueEnums, EveryListIsCheckedOrKnownToAwaitItsModel)
{
    const Lists models = modelLists();
    // Gathered first, then reported with one failure per path, so a single run names them all.
    std::set<QString> unchecked;
    for (const auto &[path, values] : catalogueEnums())
        if (!models.count(path) && !listsAwaitingAModel().count(path))
            unchecked.insert(path);
    for (const QString &path : unchecked)
        ADD_FAILURE() << "no model check for " << path.toStdString();
    for (const QString &path : listsAwaitingAModel())
        EXPECT_TRUE(catalogueEnums().count(path)) << path.toStdString() << " is no enumerated list";
}
