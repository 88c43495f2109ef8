#include "main/covers/NimboCoverPresentation.h"
#include "main/covers/NimboRestDisplaySession.h"

#include <gtest/gtest.h>

namespace {

NimboDisplayStyle makeStyle(const QString &name, NimboStyle kind)
{
    NimboDisplayStyle s(name);
    s.background = kind;
    s.text.enabled = true;
    s.text.customText = name;
    s.clock.enabled = true;
    return s;
}

class PresentationTest : public ::testing::Test
{
protected:
    NimboCoverLook look;
    NimboGlobalLook global;
    NimboCoverStyleCatalog catalog;
    NimboCoverPresentation::Context context;
    NimboDisplayStyle assigned = makeStyle(QStringLiteral("assigned"), NimboStyle::ribbed);
    NimboDisplayStyle fallback = makeStyle(QStringLiteral("default"), NimboStyle::frosted);
    NimboDisplayStyle scheduled = makeStyle(QStringLiteral("scheduled"), NimboStyle::solid);
    NimboDisplayStyle scene = makeStyle(QStringLiteral("scene"), NimboStyle::tidalGlow);
    const QString A = QStringLiteral("DISPLAY-A"), B = QStringLiteral("DISPLAY-B");

    void SetUp() override
    {
        global.style = NimboStyle::tidalGlow;
        global.text.enabled = true;
        global.text.customText = QStringLiteral("global");
        catalog.styles = {assigned, fallback, scheduled, scene};
        catalog.defaultStyleID = fallback.id;
        catalog.assignments.insert(A, assigned.id);
    }
    NimboCoverPresentation p() const { return NimboCoverPresentation(look, global, catalog, context); }
    QString styleName(const QString &id) const
    {
        auto s = p().assignedPresentation(id);
        return s ? s->name : QStringLiteral("none");
    }
};

} // namespace

TEST_F(PresentationTest, StyleInForceFollowsTheResolutionOrder)
{
    // 7. The library: assignment, else default.
    EXPECT_EQ(styleName(A), QStringLiteral("assigned"));
    EXPECT_EQ(styleName(B), QStringLiteral("default"));
    // 6. A custom mode entry wins over the library; a deleted style falls through.
    look.activeRestScene = QList<NimboSceneDisplay>{{A, scene.id}, {B, QUuid::createUuid()}};
    EXPECT_EQ(styleName(A), QStringLiteral("scene"));
    EXPECT_EQ(styleName(B), QStringLiteral("default"));
    // 5. A scheduled style wins over the custom mode.
    look.scheduledStyleIDs.insert(A, scheduled.id);
    EXPECT_EQ(styleName(A), QStringLiteral("scheduled"));
    // 4. A position editor shows the global look.
    look.positionEditorOpen = true;
    EXPECT_EQ(styleName(A), QStringLiteral("none"));
    look.positionEditorOpen = false;
    // 3. A style preview: only the previewed display shows a style.
    context.preview = true;
    look.displayStylePreview = NimboDisplayStylePreview{makeStyle(QStringLiteral("preview"), NimboStyle::solid), B, false};
    EXPECT_EQ(styleName(B), QStringLiteral("preview"));
    EXPECT_EQ(styleName(A), QStringLiteral("none"));
    // 2. Black screen and sample previews show the global look.
    look.previewsAgenda = true;
    EXPECT_EQ(styleName(B), QStringLiteral("none"));
    look.previewsAgenda = false;
    context.blackScreen = true;
    EXPECT_EQ(styleName(B), QStringLiteral("none"));
    EXPECT_FALSE(p().assignedPresentation(std::nullopt));
}

TEST_F(PresentationTest, SurfaceKindAndAppearance)
{
    using Surface = std::pair<NimboStyle, NimboAppearance>;
    EXPECT_EQ(p().surfacePresentation(A).first, NimboStyle::ribbed);
    // A schedule-wide kind shows the global look with the session's kind.
    look.scheduledRestAppearance = NimboStyle::solid;
    look.sessionAppearance = NimboStyle::solid;
    EXPECT_EQ(p().surfacePresentation(A).first, NimboStyle::solid);
    EXPECT_EQ(p().surfacePresentation(A).second, global.appearance);
    // ... but a per-display scheduled style brings its own.
    look.scheduledStyleIDs.insert(A, scheduled.id);
    EXPECT_EQ(p().surfacePresentation(A), Surface(NimboStyle::solid, scheduled.appearance));
    look = NimboCoverLook();

    // Media without an asset presents as solid; the global look's media passes through.
    catalog.styles[0].background = NimboStyle::media;
    EXPECT_EQ(p().surfacePresentation(A).first, NimboStyle::solid);
    global.style = NimboStyle::media;
    EXPECT_EQ(p().surfacePresentation(QStringLiteral("unassigned")).first, NimboStyle::frosted); // default style
    catalog.defaultStyleID.reset();
    EXPECT_EQ(p().surfacePresentation(QStringLiteral("unassigned")).first, NimboStyle::media);

    // A legacy random style takes the drawn kind during a rest only.
    catalog.styles[0].background = NimboStyle::ribbed;
    catalog.styles[0].usesLegacyRandomBackground = true;
    context.randomAppearanceEnabled = true;
    look.sessionAppearance = NimboStyle::tidalGlow;
    EXPECT_EQ(p().surfacePresentation(A).first, NimboStyle::tidalGlow);
    context.preview = true;
    EXPECT_EQ(p().surfacePresentation(A).first, NimboStyle::ribbed);
    context.preview = false;
    context.randomAppearanceEnabled = false;
    EXPECT_EQ(p().surfacePresentation(A).first, NimboStyle::ribbed);

    // An appearance draft in a preview wins over everything.
    context.preview = true;
    NimboAppearance draft;
    draft.strength = 0.2;
    look.appearancePreviewDraft = NimboAppearanceDraft{NimboStyle::frosted, draft};
    EXPECT_EQ(p().surfacePresentation(A), Surface(NimboStyle::frosted, draft));

    // Black screen: solid with the default (black) appearance.
    context.preview = false;
    context.blackScreen = true;
    EXPECT_EQ(p().surfacePresentation(A), Surface(NimboStyle::solid, NimboAppearance()));
}

TEST_F(PresentationTest, TextAndClockAfterOverridesAndProtection)
{
    const auto style = p().assignedPresentation(A);
    EXPECT_TRUE(p().presentedText(style, A).enabled);
    look.scheduledRestText = NimboRestScheduleText{NimboRestScheduleText::Kind::custom, QString(600, QLatin1Char('x'))};
    EXPECT_EQ(p().presentedText(style, A).customText->size(), 512);
    // The limit counts characters: 301 emoji take 602 UTF-16 units and stay whole.
    QString emoji;
    for (int i = 0; i < 301; ++i)
        emoji += QStringLiteral("\U0001F600");
    look.scheduledRestText = NimboRestScheduleText{NimboRestScheduleText::Kind::custom, emoji};
    EXPECT_EQ(p().presentedText(style, A).customText, emoji);
    look.scheduledRestText = NimboRestScheduleText{NimboRestScheduleText::Kind::hidden, {}};
    EXPECT_FALSE(p().presentedText(style, A).enabled);
    look.restTextVisibility = true;
    EXPECT_TRUE(p().presentedText(style, A).enabled);
    // A per-display scheduled style ignores the schedule's text and overlay overrides.
    look.restTextVisibility.reset();
    look.scheduledStyleIDs.insert(A, scheduled.id);
    look.scheduledRestOverlays = NimboRestScheduleOverlays{false, {}, {}, {}, {}, {}};
    EXPECT_TRUE(p().presentedText(scheduled, A).enabled);
    EXPECT_TRUE(p().presentedClock(scheduled, A).enabled);
    EXPECT_FALSE(p().presentedClock(std::nullopt, B).enabled);
    look = NimboCoverLook();

    // Protected rest hides both on real covers but not in a preview.
    context.verifyRestore = true;
    context.protectedShowsCustomText = false;
    context.protectedShowsClock = false;
    EXPECT_FALSE(p().presentedText(style, A).enabled);
    EXPECT_FALSE(p().presentedClock(style, A).enabled);
    context.preview = true;
    EXPECT_TRUE(p().presentedText(style, A).enabled);
    EXPECT_TRUE(p().presentedClock(style, A).enabled);
    context.blackScreen = true;
    EXPECT_FALSE(p().presentedText(style, A).enabled);
    EXPECT_FALSE(p().presentedClock(style, A).enabled);
}

TEST_F(PresentationTest, PureBlackWakeSurface)
{
    catalog.styles[0].background = NimboStyle::solid;
    catalog.styles[0].text.enabled = false;
    catalog.styles[0].clock.enabled = false;
    catalog.styles[0].appearance.color = {0.003, 0.003, 0.003};
    EXPECT_TRUE(p().isPureBlackWakeSurface(A));
    catalog.styles[0].showsBattery = true;
    EXPECT_FALSE(p().isPureBlackWakeSurface(A));
    catalog.styles[0].showsBattery.reset();
    catalog.styles[0].appearance.color = {0.004, 0, 0};
    EXPECT_FALSE(p().isPureBlackWakeSurface(A));
}

TEST(RestDisplaySession, OnlineTargetsAreUniqueConnectedAndNotInvalidated)
{
    NimboRestDisplaySession session;
    session.targets = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("display-3"), QStringLiteral("GONE")};
    const QStringList connected{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("B"), QStringLiteral("display-3"),
                                QStringLiteral("OTHER")};
    // Two displays sharing B: neither counts.
    EXPECT_EQ(session.onlineTargets(connected), (QSet<QString>{QStringLiteral("A"), QStringLiteral("display-3")}));
    session.invalidateUnstableTargets();
    EXPECT_EQ(session.invalidatedFallbacks, QSet<QString>{QStringLiteral("display-3")});
    EXPECT_EQ(session.onlineTargets(connected), QSet<QString>{QStringLiteral("A")});
}
