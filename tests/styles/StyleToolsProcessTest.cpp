// The display, style, appearance and overlay tools through the real
// executable on the fake platform with two displays.
#include "support/AutomationProcess.h"

#include <QJsonArray>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// googletest builds a new fixture for each TEST_F, so SetUp runs again and a number, style or
// overlay changed in one test is not there for the next one.
class StyleToolsProcess : public ::testing::Test, protected AutomationProcess
{
protected:
    void SetUp() override
    {
        // Two displays are the least the number swap needs: one gives up its number to the other.
        start(QStringLiteral(NIMBRELLA_EXECUTABLE), QStringLiteral("list_rest_displays"), {},
              {{QStringLiteral("NIMBRELLA_FAKE_DISPLAYS"), QStringLiteral("1440x900,2560x1440")}});
    }
};

} // namespace

TEST_F(StyleToolsProcess, DisplayListAndNumbers)
{
    // result() gives the tool's reply as an object, and refusal(), used further down, gives the
    // error code of a call that must fail.
    const QJsonArray rows = result("list_rest_displays").value("displays").toArray();
    ASSERT_EQ(rows.size(), 2);
    const QJsonObject first = rows.at(0).toObject(), second = rows.at(1).toObject();
    EXPECT_EQ(first.value("number").toInt(), 1);
    EXPECT_EQ(first.value("shortcut").toString(), QStringLiteral("Super+Alt+Shift+1"));
    EXPECT_EQ(second.value("number").toInt(), 2);
    EXPECT_TRUE(first.value("will_rest").toBool());
    EXPECT_FALSE(first.value("resting").toBool());
    EXPECT_FALSE(first.value("rest_style").toString().isEmpty());
    EXPECT_FALSE(first.value("name").toString().isEmpty());

    const QString secondID = second.value("id").toString();
    // Number 1 is taken, so the tool swaps: the reply names the display that lost it. The list is
    // then read again and starts with the second display, which shows that rows follow the
    // numbers.
    const QJsonObject swapped = result("set_display_number", {{"display_id", secondID}, {"number", 1}});
    EXPECT_EQ(swapped.value("swapped_display_id").toString(), first.value("id").toString());
    EXPECT_EQ(result("list_rest_displays").value("displays").toArray().at(0).toObject().value("id").toString(), secondID);

    // The text "2" is not converted to a number, and 10 is out of range; both fail as arguments.
    // An unknown display with a valid number gets a different code.
    EXPECT_EQ(refusal("set_display_number", {{"display_id", secondID}, {"number", "2"}}), "invalid_arguments");
    EXPECT_EQ(refusal("set_display_number", {{"display_id", secondID}, {"number", 10}}), "invalid_arguments");
    EXPECT_EQ(refusal("set_display_number", {{"display_id", "gone"}, {"number", 2}}), "invalid_display_number");
}

TEST_F(StyleToolsProcess, StyleToolsListChangeAndRefuse)
{
    const QJsonObject listed = result("list_display_styles");
    const QJsonArray styles = listed.value("styles").toArray();
    ASSERT_FALSE(styles.isEmpty());
    const QString styleID = styles.at(0).toObject().value("id").toString();
    EXPECT_EQ(styles.at(0).toObject().value("overlay_visibility").toObject().size(), 5);

    // The reply alone could echo the request, so the value is also read back from a new list.
    const QJsonObject shown = result("set_style_overlay_visibility", {{"style_id", styleID}, {"overlay", "player"}, {"visibility", "show"}});
    EXPECT_EQ(shown.value("visibility").toString(), "show");
    EXPECT_EQ(result("list_display_styles").value("styles").toArray().at(0).toObject().value("overlay_visibility").toObject().value("player"),
              QStringLiteral("show"));
    // The first style has nowhere higher to go. The move must still succeed and return as many ids
    // as there are styles.
    EXPECT_EQ(result("move_display_style", {{"style_id", styleID}, {"direction", "up"}}).value("style_ids").toArray().size(),
              styles.size());
    EXPECT_EQ(result("set_display_style", {{"style_id", styleID}}).value("style_id").toString(), styleID);

    // A fresh UUID has the form of an id but belongs to no style, so the refusals below come from
    // the lookup, not from the format.
    const QString unknown = QUuid::createUuid().toString(QUuid::WithoutBraces);
    EXPECT_EQ(refusal("set_display_style", {}), "style_required");
    EXPECT_EQ(refusal("set_display_style", {{"display_id", "gone"}, {"style_id", styleID}}), "display_unavailable");
    EXPECT_EQ(refusal("set_style_overlay_visibility", {{"style_id", unknown}, {"overlay", "battery"}, {"visibility", "hide"}}),
              "style_unavailable");
    // The style exists here, so the overlay name is what fails: "clock" is accepted by set_overlay
    // below, but has no visibility per style.
    EXPECT_EQ(refusal("set_style_overlay_visibility", {{"style_id", styleID}, {"overlay", "clock"}, {"visibility", "hide"}}),
              "invalid_arguments");
    EXPECT_EQ(refusal("move_display_style", {{"style_id", unknown}, {"direction", "top"}}), "style_unavailable");
}

TEST_F(StyleToolsProcess, AppearanceRandomOverlayAndMenuBarTools)
{
    const QJsonObject ribbed = result("set_appearance", {{"style", "ribbed"}, {"ribbed_condensation_amount", 40}, {"ribbed_condensation", true}});
    EXPECT_EQ(ribbed.value("style").toString(), "ribbed");
    EXPECT_EQ(ribbed.value("ribbed_condensation_amount").toInt(), 40);
    EXPECT_TRUE(ribbed.value("ribbed_condensation").toBool());
    // Accepted when sent alone; the first row of the table sends it together with a style, and
    // that is refused.
    EXPECT_TRUE(result("set_appearance", {{"restore_button_auto_hide", false}}).contains("restore_button_auto_hide"));
    struct Refusal
    {
        const char *tool;
        QJsonObject arguments;
        const char *code;
    };
    // The rows tell malformed calls from well-formed ones that cannot be carried out. Media sizing
    // with "frosted" is a bad argument, while with "media" it passes that check and stops at
    // media_required. Likewise a pool that names "solid" twice is invalid, but a pool of just
    // "media" is valid and has nothing available.
    const Refusal refusals[] = {
        {"set_appearance", {{"restore_button_auto_hide", true}, {"style", "solid"}}, "invalid_arguments"},
        {"set_appearance", {{"style", "frosted"}, {"media_sizing", "fit"}}, "invalid_arguments"},
        {"set_appearance", {{"style", "ribbed"}, {"ribbed_condensation_amount", 101}}, "invalid_arguments"},
        {"set_appearance", {{"style", "media"}, {"media_sizing", "fit"}}, "media_required"},
        {"set_random_appearance", {{"enabled", true}, {"styles", QJsonArray{"solid", "solid"}}}, "invalid_arguments"},
        {"set_random_appearance", {{"enabled", true}, {"styles", QJsonArray{"media"}}}, "no_available_styles"},
        {"set_random_appearance", {{"styles", QJsonArray{"solid"}}}, "invalid_arguments"},
        {"set_overlay", {{"enabled", true}, {"overlay", "text"}, {"scope", "global"}}, "invalid_arguments"},
        {"set_overlay", {{"enabled", true}, {"overlay", "sky"}}, "invalid_arguments"},
        {"set_menu_bar_icon", {}, "invalid_arguments"},
    };
    // The rows share one assertion, so the tool and its arguments are printed to show which row
    // failed.
    for (const Refusal &r : refusals)
        EXPECT_EQ(refusal(r.tool, r.arguments), r.code) << r.tool << " " << QJsonDocument(r.arguments).toJson().toStdString();

    const QJsonObject random = result("set_random_appearance", {{"enabled", true}, {"styles", QJsonArray{"solid", "frosted"}}});
    // Sent as solid, frosted and returned as frosted, solid: the pool comes back in the tool's
    // order, not the caller's.
    EXPECT_EQ(random.value("styles").toArray(), (QJsonArray{"frosted", "solid"}));
    EXPECT_FALSE(random.value("all_available").toBool());
    // Switching off keeps the pool.
    EXPECT_EQ(result("set_random_appearance", {{"enabled", false}}).value("styles").toArray(), (QJsonArray{"frosted", "solid"}));

    // Neither this call nor the agenda one below gives a scope, and both succeed.
    EXPECT_EQ(result("set_overlay", {{"enabled", false}, {"overlay", "clock"}}).value("enabled"), QJsonValue(false));
    EXPECT_EQ(result("set_overlay", {{"enabled", true}, {"overlay", "battery"}, {"scope", "global"}}).value("overlay"), "battery");
    EXPECT_EQ(result("set_overlay", {{"enabled", true}, {"overlay", "agenda"}}).value("enabled"), QJsonValue(true));
    EXPECT_EQ(result("set_menu_bar_icon", {{"enabled", false}}).value("enabled"), QJsonValue(false));
}
