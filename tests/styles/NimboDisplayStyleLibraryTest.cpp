/*
 * Exercises the library that holds named display styles, one default and the assignments to
 * displays, kept as one dictionary in a fresh store. A test opens a library, changes it, and then
 * looks at its state, the stored dictionary, the change counter or a second library opened on the
 * same store. Opening does not write, so older or damaged data stays as it is until the first
 * change. Calling ensureDefaultStyle marks a turning point: before it the library may have no
 * default, afterwards clearing, removing and resetting still leave one. Separate tests cover when
 * media files are deleted and how unreadable data is preserved.
 */
#include "main/shell/Localization.h"
#include "main/styles/NimboDisplayStyleLibrary.h"
#include "main/styles/StyleValues.h"
#include "main/shell/UnreadableSettings.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using Move = NimboDisplayStyleLibrary::Move;

// Google Test builds a new fixture object for each test, so the store and the counter start
// afresh. Libraries are locals of the test body and are gone before the store they were given is
// destroyed.
class StyleLibrary : public ::testing::Test
{
protected:
    void SetUp() override { defaults = TestSupport::freshDefaults(); }

    // Reads the store anew on each call, which lets a test reopen its data. The callback is
    // attached after construction, so anything that happened during loading is not counted.
    // Several libraries in one test add to the same counter.
    std::unique_ptr<NimboDisplayStyleLibrary> open()
    {
        auto library = std::make_unique<NimboDisplayStyleLibrary>(*defaults);
        library->onChange = [this] { ++changes; };
        return library;
    }

    // The tests count on each call giving a style with its own id, even for equal names.
    static NimboDisplayStyle named(const QString &name)
    {
        NimboDisplayStyle s(name);
        return s;
    }

    // Keeps the library's order, so it can check positions as well as content.
    static QStringList names(const NimboDisplayStyleLibrary &library)
    {
        QStringList out;
        for (const auto &s : library.styles())
            out << s.name;
        return out;
    }

    // Goes to the store and not to a library, so it shows what was really written.
    QVariantMap stored() const { return defaults->dictionaryValue(NimboDisplayStyleLibrary::kDefaultsKey); }

    // Describes a video without creating its file. The values are matched to the members by
    // position, so a member added in the middle of the struct would shift them.
    static NimboMediaAsset importedVideo()
    {
        return {QUuid::createUuid(), "clip.mov", NimboMediaAsset::Kind::video, "mov", std::nullopt, std::nullopt,
                std::nullopt};
    }

    // Returns the path so that a test can still look for the file after the library may have
    // deleted it.
    static QString placeFile(const NimboMediaAsset &asset)
    {
        const QString path = asset.localFilePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("video");
        return path;
    }

    std::unique_ptr<UserDefaults> defaults;
    // Goes up once for each onChange call. Tests compare it before and after a call to tell a
    // refused change from an accepted one.
    int changes = 0;
};

TEST_F(StyleLibrary, EmptyStoreGivesEmptyLibraryAndWritesNothing)
{
    auto library = open();
    EXPECT_TRUE(library->styles().isEmpty());
    EXPECT_FALSE(library->defaultStyleID());
    // With neither an assignment nor a default there is nothing to fall back on, so the lookup is
    // empty.
    EXPECT_FALSE(library->style("display-1"));
    EXPECT_FALSE(defaults->contains(NimboDisplayStyleLibrary::kDefaultsKey));
}

TEST_F(StyleLibrary, StateRoundTripsThroughTheStore)
{
    auto library = open();
    const NimboDisplayStyle a = named("A"), b = named("B");
    library->save(a);
    library->save(b);
    library->setDefault(a.id);
    library->assign(b.id, "display-7");
    library->hideAgendaCard(NimboAgendaKind::reminders, "display-7", b.id);
    // Two saves, the default, the assignment and the hidden card each announce exactly one change.
    EXPECT_EQ(changes, 5);

    // A second library on the same store can know only what was written, so the comparisons below
    // test saving and loading together.
    auto reopened = open();
    EXPECT_EQ(reopened->styles(), library->styles());
    EXPECT_EQ(reopened->defaultStyleID(), a.id);
    EXPECT_EQ(reopened->assignments(), library->assignments());
    EXPECT_EQ(reopened->dismissedAgendaCards(), library->dismissedAgendaCards());
    EXPECT_TRUE(reopened->isAgendaCardHidden(NimboAgendaKind::reminders, "display-7", b.id));
    EXPECT_FALSE(reopened->isAgendaCardHidden(NimboAgendaKind::events, "display-7", b.id));
    EXPECT_EQ(reopened->style("display-7")->id, b.id);
    // This display has no assignment and therefore gets the default style, while display-7 gets
    // its own.
    EXPECT_EQ(reopened->style("display-8")->id, a.id);
    EXPECT_EQ(stored().value("displays").toMap().value("display-7"), StyleValues::uuidText(b.id));
}

TEST_F(StyleLibrary, OlderKeyIsReadAndLeftInPlace)
{
    const NimboDisplayStyle a = named("Old");
    const QVariantMap legacy{{"styles", QVariantList{a.saved()}},
                             {"default", StyleValues::uuidText(a.id)},
                             {"displays", QVariantMap{{"d1", StyleValues::uuidText(a.id)}}}};
    defaults->setValue(NimboDisplayStyleLibrary::kLegacyDefaultsKey, legacy);
    auto library = open();
    EXPECT_EQ(library->styles().size(), 1);
    EXPECT_EQ(library->defaultStyleID(), a.id);
    // Reading the older key must not copy it over at once; the new key appears with the first
    // change.
    EXPECT_FALSE(defaults->contains(NimboDisplayStyleLibrary::kDefaultsKey));
    library->save(named("New"));
    // The first save writes the complete library, so the style read from the older key is stored
    // beside the new one. The older dictionary itself stays unchanged.
    EXPECT_EQ(stored().value("styles").toList().size(), 2);
    EXPECT_EQ(defaults->dictionaryValue(NimboDisplayStyleLibrary::kLegacyDefaultsKey), legacy);
}

TEST_F(StyleLibrary, DanglingReferencesAreDroppedOnLoad)
{
    const NimboDisplayStyle a = named("A");
    const QString missing = StyleValues::uuidText(QUuid::createUuid());
    // The display d1 holds text that is not an identifier, and d2 a valid one that belongs to no
    // style. Both are dropped, as is the default, while d3 stays.
    defaults->setValue(NimboDisplayStyleLibrary::kDefaultsKey,
                       QVariantMap{{"styles", QVariantList{a.saved()}},
                                   {"default", missing},
                                   {"displays", QVariantMap{{"d1", "nope"}, {"d2", missing},
                                                            {"d3", StyleValues::uuidText(a.id)}}}});
    auto library = open();
    EXPECT_FALSE(library->defaultStyleID());
    EXPECT_EQ(library->assignments().keys(), QStringList{"d3"});
}

TEST_F(StyleLibrary, DuplicateIdentifiersResolveToTheFirstAndRemoveTogether)
{
    NimboDisplayStyle first = named("First");
    // The copy shares the id of the first style, which the library accepts from the store without
    // merging the two.
    NimboDisplayStyle second = first;
    second.name = "Second";
    defaults->setValue(NimboDisplayStyleLibrary::kDefaultsKey,
                       QVariantMap{{"styles", QVariantList{first.saved(), second.saved()}},
                                   {"default", StyleValues::uuidText(first.id)}});
    auto library = open();
    EXPECT_EQ(library->styles().size(), 2);
    // No display is called "any", so this goes through the default id and finds the first of the
    // two.
    EXPECT_EQ(library->style("any")->name, "First");
    NimboDisplayStyle edited = first;
    edited.name = "Edited";
    library->save(edited);
    // Saving replaces the first match only, whereas removing below takes out both, from two styles
    // to none.
    EXPECT_EQ(names(*library), QStringList({"Edited", "Second"}));
    library->remove(first.id);
    EXPECT_TRUE(library->styles().isEmpty());
}

TEST_F(StyleLibrary, SavingTrimsAndLimitsTheNameAndRefusesBlankNames)
{
    auto library = open();
    NimboDisplayStyle s = named("  Morning  ");
    library->save(s);
    EXPECT_EQ(library->styles().first().name, "Morning");
    // A name that is too long is cut and not refused: 100 characters become 80.
    s.name = QString(100, QLatin1Char('m'));
    library->save(s);
    EXPECT_EQ(library->styles().first().name, QString(80, QLatin1Char('m')));
    EXPECT_EQ(changes, 2);
    const QVariantMap before = stored();
    // Only white space is left of this name, so nothing may happen at all: no change is announced,
    // the store stays equal and the style keeps its earlier name.
    s.name = " \n ";
    library->save(s);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(library->styles().size(), 1);
}

TEST_F(StyleLibrary, ChangingACardFlagClearsItsDismissals)
{
    auto library = open();
    NimboDisplayStyle s = named("S");
    NimboDisplayStyle other = named("O");
    library->save(s);
    library->save(other);
    library->hideAgendaCard(NimboAgendaKind::events, "d1", s.id);
    library->hideAgendaCard(NimboAgendaKind::events, "d2", s.id);
    library->hideAgendaCard(NimboAgendaKind::reminders, "d2", s.id);
    library->hideAgendaCard(NimboAgendaKind::events, "d2", other.id);
    // Six changes so far, two saves and four hidden cards; the next two calls must not add to
    // them.
    const int before = changes;
    library->hideAgendaCard(NimboAgendaKind::events, "d2", s.id); // already hidden
    library->hideAgendaCard(NimboAgendaKind::events, "d2", QUuid::createUuid()); // no such style
    EXPECT_EQ(changes, before);

    s.showsEvents = false; // absent -> false
    library->save(s);
    // The dismissed events card was the only entry for d1, so the display itself disappears from
    // the map and leaves no empty entry behind.
    EXPECT_FALSE(library->dismissedAgendaCards().contains("d1"));
    EXPECT_FALSE(library->isAgendaCardHidden(NimboAgendaKind::events, "d2", s.id));
    // Clearing is limited to the changed card of the changed style. The reminders of this style
    // and the events of the other one stay hidden on the same display.
    EXPECT_TRUE(library->isAgendaCardHidden(NimboAgendaKind::reminders, "d2", s.id));
    EXPECT_TRUE(library->isAgendaCardHidden(NimboAgendaKind::events, "d2", other.id));

    library->remove(s.id);
    // Removing a style takes its dismissals along, so d2 keeps just the entry of the other style.
    EXPECT_EQ(library->dismissedAgendaCards().value("d2").keys(), QStringList{StyleValues::uuidText(other.id)});
}

TEST_F(StyleLibrary, Reordering)
{
    auto library = open();
    QList<NimboDisplayStyle> s;
    for (const char *n : {"A", "B", "C", "D"}) {
        s.append(named(n));
        library->save(s.last());
    }
    // No result means there is nowhere to go: the first style cannot rise, the last cannot sink,
    // and an unknown id has no position.
    EXPECT_FALSE(library->moveIndices(s[0].id, Move::top));
    EXPECT_FALSE(library->moveIndices(s[0].id, Move::up));
    EXPECT_FALSE(library->moveIndices(s[3].id, Move::down));
    EXPECT_FALSE(library->moveIndices(QUuid::createUuid(), Move::down));
    // The pair is the old and the new index. This only computes the move; C is still at index 2
    // when it is really moved below.
    EXPECT_EQ(library->moveIndices(s[2].id, Move::top), std::pair(2, 0));
    const int before = changes;
    // D is already last, so the move is ignored without announcing a change.
    library->move(s[3].id, Move::down);
    EXPECT_EQ(changes, before);
    library->move(s[2].id, Move::top);
    EXPECT_EQ(names(*library), QStringList({"C", "A", "B", "D"}));
    // The local list keeps the order of creation, so s[0] is still A, which now sits at index 1
    // and goes to 2.
    library->move(s[0].id, Move::down);
    EXPECT_EQ(names(*library), QStringList({"C", "B", "A", "D"}));
    library->move(s[0].id, Move::up);
    EXPECT_EQ(names(*library), QStringList({"C", "A", "B", "D"}));
    EXPECT_EQ(changes, before + 3);
    EXPECT_EQ(NimboEnum::rawValue(Move::top), "top");
}

TEST_F(StyleLibrary, DefaultAndAssignmentRefusals)
{
    auto library = open();
    const NimboDisplayStyle a = named("A");
    library->save(a);
    library->setDefault(a.id);
    const int before = changes;
    // Each of these calls changes nothing: the default is already set, the id is unknown, there is
    // no assignment to clear, the display name is empty, and the style does not exist.
    library->setDefault(a.id);
    library->setDefault(QUuid::createUuid());
    library->assign(std::nullopt, "d1");
    library->assign(a.id, "");
    library->assign(QUuid::createUuid(), "d1");
    EXPECT_EQ(changes, before);

    library->assign(a.id, "d1");
    // Assigning nothing removes the entry for the display.
    library->assign(std::nullopt, "d1");
    EXPECT_TRUE(library->assignments().isEmpty());

    library->setDefault(std::nullopt); // allowed before launch readiness
    EXPECT_FALSE(library->defaultStyleID());
    library->ensureDefaultStyle(false);
    // From here on the local hides the fixture's helper of the same name.
    const std::optional<QUuid> named = library->defaultStyleID();
    ASSERT_TRUE(named);
    // Once a default has been ensured it can no longer be cleared; the call leaves the earlier one
    // in place.
    library->setDefault(std::nullopt);
    EXPECT_EQ(library->defaultStyleID(), named);
}

TEST_F(StyleLibrary, RemovingTheDefaultAtLaunchStateKeepsADefault)
{
    auto library = open();
    const NimboDisplayStyle a = named("A"), b = named("B");
    library->save(a);
    library->save(b);
    library->setDefault(b.id);
    library->assign(b.id, "d1");
    library->ensureDefaultStyle(false);
    library->remove(b.id);
    // The default passes to a remaining style, here the one saved first, and the assignment to the
    // removed style goes too.
    EXPECT_EQ(library->defaultStyleID(), a.id);
    EXPECT_TRUE(library->assignments().isEmpty());
    // Loops over a copy, because remove changes the library's own list while the loop is running.
    for (const auto &s : QList<NimboDisplayStyle>(library->styles()))
        library->remove(s.id);
    // The library cannot be emptied in this state: after the listed styles are gone exactly one is
    // left, and it is the default. Its name is compared through L, so the check follows the
    // language in use.
    ASSERT_EQ(library->styles().size(), 1);
    EXPECT_EQ(library->styles().first().name, L("薄雾"));
    EXPECT_EQ(library->defaultStyleID(), library->styles().first().id);
}

TEST_F(StyleLibrary, RemovingTheDefaultBeforeLaunchClearsIt)
{
    auto library = open();
    const NimboDisplayStyle a = named("A");
    library->save(a);
    library->setDefault(a.id);
    // Without the earlier call to ensureDefaultStyle no replacement is made, and both the default
    // and the list end up empty.
    library->remove(a.id);
    EXPECT_FALSE(library->defaultStyleID());
    EXPECT_TRUE(library->styles().isEmpty());
}

TEST_F(StyleLibrary, ResetWithoutOlderKeyRemovesTheDocument)
{
    auto library = open();
    library->save(named("A"));
    changes = 0;
    library->reset();
    // The key itself goes away; no empty document is written. With an older key present this would
    // matter, since that one is read while the new one is missing.
    EXPECT_FALSE(defaults->contains(NimboDisplayStyleLibrary::kDefaultsKey));
    EXPECT_EQ(changes, 1);

    library->ensureDefaultStyle(false);
    library->reset();
    // After a default has been ensured, a reset fills in the eight built-in styles and stores them
    // instead of leaving nothing.
    EXPECT_EQ(library->styles().size(), 8);
    EXPECT_EQ(stored().value("styles").toList().size(), 8);
}

TEST_F(StyleLibrary, ReplacedMediaIsDeletedOnlyWhenNothingUsesIt)
{
    auto library = open();
    NimboDisplayStyle s = named("Video");
    s.background = NimboStyle::media;
    const NimboMediaAsset first = importedVideo();
    const QString firstPath = placeFile(first);
    s.appearance.mediaAsset = first;
    library->save(s);

    // Still used by the global look.
    NimboAppearance global;
    global.mediaAsset = first;
    // The global look is stored under its own keys, outside the library, so the library has to
    // look there too before it deletes a file.
    global.save(*defaults);
    NimboDisplayStyle replaced = s;
    replaced.appearance.mediaAsset = importedVideo();
    library->save(replaced);
    EXPECT_TRUE(QFile::exists(firstPath));

    // Used by nothing any more.
    defaults->remove("nimboMediaAsset");
    // Removing the key above deletes no file by itself. Saving the first version again and then
    // replacing it makes the library check once more, now with no other user.
    library->save(s);
    library->save(replaced);
    EXPECT_FALSE(QFile::exists(firstPath));

    // Still listed under the older key.
    const NimboMediaAsset second = *replaced.appearance.mediaAsset;
    // The file is created only now. Placed earlier, it would have been deleted when the first
    // version was saved again and this asset lost its last use.
    const QString secondPath = placeFile(second);
    defaults->setValue(NimboDisplayStyleLibrary::kLegacyDefaultsKey, QVariantMap{{"styles", QVariantList{replaced.saved()}}});
    library->remove(replaced.id);
    EXPECT_TRUE(QFile::exists(secondPath));
    defaults->remove(NimboDisplayStyleLibrary::kLegacyDefaultsKey);
    // Dropping the older key does not start a check, so it is asked for directly here.
    library->removeMediaIfUnused(second);
    EXPECT_FALSE(QFile::exists(secondPath));
}

TEST_F(StyleLibrary, UnreadableDocumentIsKeptAsideBeforeItIsOverwritten)
{
    TestSupport::ExpectWarning keptAside(QStringLiteral("^Settings value \"nimboDisplayStyleLibraryV2\" could not be read; kept aside as "));
    const NimboDisplayStyle good = named("Good");
    QVariantMap bad = good.saved();
    // The damaged entry gets its own id, so that its unknown background is what sets it apart from
    // the good one.
    bad.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces));
    bad.insert("background", "hologram");
    const QVariantMap document{{"styles", QVariantList{good.saved(), bad}}, {"hasAddedBusyMacStyle", true}};
    defaults->setValue(NimboDisplayStyleLibrary::kDefaultsKey, document);
    QStringList reported;
    // The reporter is shared by the whole process and refers to a local list, so it has to be
    // cleared before this test returns.
    UnreadableSettings::setReporter([&](const QString &key) { reported << key; });

    auto library = open();
    EXPECT_EQ(library->styles().size(), 1);
    // Opening makes no copy yet. The copy is due just before the first write, which would
    // otherwise lose the entry that could not be read.
    EXPECT_FALSE(defaults->contains("nimboDisplayStyleLibraryV2.unreadable"));
    library->save(named("Another"));
    // The copy is the complete original document, including the style that did load.
    EXPECT_EQ(defaults->dictionaryValue("nimboDisplayStyleLibraryV2.unreadable"), document);
    EXPECT_EQ(reported, QStringList{"nimboDisplayStyleLibraryV2"});
    library->save(named("Third"));
    // The first save left a readable document under the key, so a further save has nothing to keep
    // aside or report.
    EXPECT_EQ(reported.size(), 1);

    // A document that is not a dictionary at all.
    defaults->setValue(NimboDisplayStyleLibrary::kDefaultsKey, QStringLiteral("garbage"));
    auto again = open();
    // This call writes, and so triggers the second copy. It goes under a numbered key because the
    // first copy must not be overwritten.
    again->ensureDefaultStyle(false);
    EXPECT_EQ(defaults->dictionaryValue("nimboDisplayStyleLibraryV2.unreadable"), document);
    EXPECT_EQ(defaults->stringValue("nimboDisplayStyleLibraryV2.unreadable-2"), "garbage");
    EXPECT_EQ(again->styles().size(), 8);
    UnreadableSettings::setReporter({});
}

TEST_F(StyleLibrary, MalformedSectionsFallBackWithoutFailing)
{
    TestSupport::ExpectWarning keptAside(QStringLiteral("^Settings value \"nimboDisplayStyleLibraryV2\" could not be read; kept aside as "));
    // Here an element of the list is not a dictionary, which discards the whole list, even the
    // valid style A. Compare the previous test, where a dictionary with an unknown background was
    // skipped alone. The other sections hold values of the wrong type and come back empty or
    // false.
    defaults->setValue(NimboDisplayStyleLibrary::kDefaultsKey,
                       QVariantMap{{"styles", QVariantList{named("A").saved(), "x"}},
                                   {"displays", QVariantMap{{"d", qint64(1)}}},
                                   {"dismissedAgendaCards", QVariantMap{{"d", QVariantMap{{"s", "events"}}}}},
                                   {"hasAddedBusyMacStyle", qint64(1)}});
    QStringList reported;
    UnreadableSettings::setReporter([&](const QString &key) { reported << key; });
    auto library = open();
    EXPECT_TRUE(library->styles().isEmpty());
    EXPECT_TRUE(library->assignments().isEmpty());
    EXPECT_TRUE(library->dismissedAgendaCards().isEmpty());
    EXPECT_FALSE(library->hasAddedBusyMacStyle());
    library->ensureDefaultStyle(false);
    UnreadableSettings::setReporter({});
    // Several sections are damaged, but the document is reported once, under its main key.
    EXPECT_EQ(reported, QStringList{"nimboDisplayStyleLibraryV2"});
    EXPECT_TRUE(defaults->contains("nimboDisplayStyleLibraryV2.unreadable"));
}

} // namespace
