// The PIN entry as it shows on a cover: every digit box stands out from the
// backdrop behind it, dark or bright, and the entry says what it wants.
#include "main/restore/NimboPINChallengeView.h"
#include "main/restore/NimboPINField.h"
#include "main/shell/Localization.h"
#include "platform/UserDefaults.h"
#include "platform/fake/FakeClock.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

// The least, over the boxes, of each box's strongest difference to the backdrop.
int weakestBoxContrast(NimboPINField &field, const QColor &backdrop)
{
    // The field is never shown, so it gets its size by hand. The image then takes the same size,
    // which makes field and image coordinates agree.
    field.resize(field.sizeHint());
    QImage image(field.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(backdrop);
    // With DrawChildren alone the field's window background is left out, so the filled backdrop
    // stays visible wherever the field itself paints nothing.
    field.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Box i is taken to span x from i * 50 to i * 50 + 41, so box 2 covers 100 to 141. These
    // numbers must follow the field's own layout, or the loop samples the gaps.
    constexpr int box = 42, gap = 8;
    int weakest = 255;
    for (int i = 0; i < field.length(); ++i) {
        int strongest = 0;
        for (int x = i * (box + gap); x < i * (box + gap) + box; ++x)
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                // The difference is the largest in any single channel, not a sum: on a backdrop of
                // 235, a pixel of (200, 235, 235) counts as 35. One distinct pixel, such as a
                // border's, is enough for its box.
                strongest = std::max({strongest, std::abs(c.red() - backdrop.red()),
                                      std::abs(c.green() - backdrop.green()), std::abs(c.blue() - backdrop.blue())});
            }
        // Taking the minimum over the boxes makes a single invisible box fail the test, however
        // plain the others are.
        weakest = std::min(weakest, strongest);
    }
    return weakest;
}

} // namespace

TEST(PINFieldOnACover, EveryDigitBoxStandsOutFromDarkAndBrightBackdrops)
{
    struct Case {
        QColor backdrop;
        bool measured;
    };
    const QColor dark(10, 10, 10), bright(235, 235, 235);
    for (const Case &c : {Case{dark, true}, Case{bright, true}, Case{dark, false}, Case{bright, false}}) {
        SCOPED_TRACE(testing::Message() << c.backdrop.name().toStdString() << (c.measured ? " measured" : " unmeasured"));
        NimboPINField field(6, QStringLiteral("PIN"), NimboPINField::Presentation::overlay);
        // With nullopt the field knows nothing of what lies behind it, so the same look has to
        // pass on both the dark and the bright backdrop.
        field.setOverlayBackdropLuminance(c.measured ? NimboPINChallengeView::relativeLuminance(c.backdrop) : std::nullopt);
        EXPECT_GE(weakestBoxContrast(field, c.backdrop), 30);
        // The same field is rendered again while it refuses input; it may look fainter then, so
        // the threshold is half as high.
        field.setAcceptsInput(false);
        EXPECT_GE(weakestBoxContrast(field, c.backdrop), 15) << "still visible while input waits";
    }
}

TEST(PINFieldOnACover, TheChallengeSaysHowManyDigitsItWants)
{
    FakeClock clock;
    NimboPINChallengeView challenge(clock, 6, true, std::nullopt, [](const QString &) {
        return NimboRestorePIN::Result::rejected(2);
    }, [](bool) {});
    // No key has been typed, so the verifier has not run and this is the hint the view starts
    // with.
    EXPECT_EQ(challenge.hint()->text(), L("输入 %@ 位 PIN", {QStringLiteral("6")}));
}

// A wrong PIN on a cover reads clearly against the cover behind it, also
// with a light desktop theme (the cover is dark whatever the desktop is).
TEST(PINFieldOnACover, TheErrorReadsAgainstTheCoverWhateverTheDesktopTheme)
{
    // This is the WCAG contrast ratio, from 1 for equal luminances to 21 for black on white: (1 +
    // 0.05) / (0 + 0.05). The luminance is optional and is dereferenced unchecked, so only pass
    // colors that have one.
    const auto contrast = [](const QColor &a, const QColor &b) {
        const double x = *NimboPINChallengeView::relativeLuminance(a), y = *NimboPINChallengeView::relativeLuminance(b);
        return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
    };
    // The palette belongs to the whole application, so it is kept here and put back at the end for
    // the tests that follow.
    const QPalette previous = QApplication::palette();
    QPalette light = previous;
    light.setColor(QPalette::Window, QColor(239, 239, 239));
    light.setColor(QPalette::WindowText, Qt::black);
    QApplication::setPalette(light);
    FakeClock clock;
    struct Case {
        QColor backdrop;
        bool measured;
    };
    for (const Case &c : {Case{QColor(20, 24, 32), true}, Case{QColor(20, 24, 32), false}, Case{QColor(235, 235, 235), true}}) {
        SCOPED_TRACE(c.backdrop.name().toStdString() + (c.measured ? " measured" : " unmeasured"));
        NimboPINChallengeView challenge(clock, 4, true, std::nullopt,
                                        [](const QString &) { return NimboRestorePIN::Result::rejected(4); }, [](bool) {});
        challenge.updateOverlayBackdrop(c.measured ? std::optional(c.backdrop) : std::nullopt);
        // The fourth digit completes the PIN and the verifier rejects it. The error is asserted
        // without running the event loop, so it has to appear while the key is being handled.
        QTest::keyClicks(challenge.field(), QStringLiteral("9999"));
        ASSERT_TRUE(challenge.field()->showsError());
        EXPECT_GE(contrast(challenge.field()->errorColor(), c.backdrop), 4.5) << challenge.field()->errorColor().name().toStdString();
        // The hint takes its color from a style sheet, so the color's name is looked for in that
        // text. It ties the message to the same red the field shows.
        EXPECT_TRUE(challenge.hint()->styleSheet().contains(challenge.field()->errorColor().name()));
    }
    // In a settings sheet the desktop's theme holds.
    NimboPINField sheet(4, QStringLiteral("PIN"), NimboPINField::Presentation::settings);
    // QColor compares its stored 16-bit components, so the expected value is built from the same
    // fractions; one rounded to 8 bits would not be equal. The light palette must still be set at
    // this point.
    EXPECT_EQ(sheet.errorColor(), QColor::fromRgbF(0.69f, 0.13f, 0.21f));
    QApplication::setPalette(previous);
}

// In the longest languages the challenge, in a sheet and on a cover, shows
// its whole title and its wrong-PIN message clear of the cancel button.
TEST(PINFieldOnACover, TheChallengesTextsFitInEveryLanguage)
{
    const QString previous = Localization::resourcesDirectory();
    // The texts measured are the translations in the source tree. The macro has to be a string
    // literal, since it is joined to the path at compile time.
    Localization::setResourcesDirectory(QStringLiteral(NIMBRELLA_SOURCE_DIR "/resources"));
    FakeClock clock;
    for (const char *language : {"en", "de", "fr", "ja", "ko", "zh-Hant"})
        for (const bool overlay : {false, true}) {
            SCOPED_TRACE(testing::Message() << language << (overlay ? " on a cover" : " in a sheet"));
            // The language is set before the view is built, so that the texts made in its
            // constructor are already in that language.
            UserDefaults::standard().setValue(QStringLiteral("appLanguage"), QString::fromLatin1(language));
            NimboPINChallengeView challenge(clock, 4, overlay, std::nullopt,
                                            [](const QString &) { return NimboRestorePIN::Result::rejected(4); }, [](bool) {});
            challenge.show();
            QTest::keyClicks(challenge.field(), QStringLiteral("9999"));
            // The rejected PIN changes the hint's text, and the layout follows through posted
            // events. Without this call the geometry below could still be that of the earlier
            // text.
            QCoreApplication::processEvents();
            ASSERT_TRUE(challenge.field()->showsError());
            // Every label except the hint is treated as a title, so a label added to the view
            // later has to meet these checks too.
            for (const QLabel *title : challenge.findChildren<QLabel *>())
                if (title != challenge.hint()) {
                    EXPECT_GE(title->width(), title->sizeHint().width()) << title->text().toStdString();
                    EXPECT_TRUE(challenge.rect().contains(title->geometry()));
                }
            const QLabel *hint = challenge.hint();
            // The hint may wrap, so its width proves nothing; its height must hold all the lines
            // the text needs at the width it was given.
            EXPECT_GE(hint->height(), hint->heightForWidth(hint->width())) << hint->text().toStdString();
            EXPECT_LE(hint->geometry().bottom(), challenge.cancelButton()->geometry().top()) << hint->text().toStdString();
            EXPECT_LE(challenge.cancelButton()->geometry().bottom(), challenge.rect().bottom());
        }
    // The setting would otherwise outlive the loop and leave later tests running in its last
    // language, zh-Hant.
    UserDefaults::standard().remove(QStringLiteral("appLanguage"));
    Localization::setResourcesDirectory(previous);
}

// To a screen reader the field is a password entry: it reads one bullet per
// digit typed, never a digit, and hears of each digit typed or deleted.
TEST(PINFieldForAssistiveTechnology, APasswordEntryThatReadsBulletsAndTellsOfEachChange)
{
    QList<std::pair<QAccessible::Event, QString>> heard;
    // The update handler is a plain function pointer, so its lambda cannot capture anything. It
    // reaches the local list through this static pointer.
    static QList<std::pair<QAccessible::Event, QString>> *events = nullptr;
    events = &heard;
    QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
        // Other accessibility events, such as focus changes, are passed over, so the list holds
        // just the insertions and removals in the order they came. The type is checked first
        // because the cast depends on it.
        if (event->type() == QAccessible::TextInserted)
            events->append({event->type(), static_cast<QAccessibleTextInsertEvent *>(event)->textInserted()});
        else if (event->type() == QAccessible::TextRemoved)
            events->append({event->type(), static_cast<QAccessibleTextRemoveEvent *>(event)->textRemoved()});
    });
    // As with a screen reader listening.
    QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    ASSERT_TRUE(platform);
    platform->setActive(true);

    NimboPINField field(4, QStringLiteral("Nimbrella PIN"), NimboPINField::Presentation::settings);
    field.show();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&field);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_TRUE(accessible->state().passwordEdit);
    EXPECT_TRUE(accessible->state().editable);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Nimbrella PIN"));
    EXPECT_EQ(accessible->text(QAccessible::Help), L("输入 %@ 位 PIN", {QStringLiteral("4")}));
    QAccessibleTextInterface *text = accessible->textInterface();
    ASSERT_TRUE(text);

    QTest::keyClicks(&field, QStringLiteral("42"));
    const QString two(2, QChar(0x2022));
    // The value and the text interface are separate ways to read the field, so both are checked
    // for bullets in place of the digits 4 and 2.
    EXPECT_EQ(accessible->text(QAccessible::Value), two);
    EXPECT_EQ(text->characterCount(), 2);
    EXPECT_EQ(text->text(0, text->characterCount()), two);
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(accessible->text(QAccessible::Value), QString(QChar(0x2022)));
    // A change made from code has to be told like a typed one. One digit is left after the
    // backspace, so clearing removes exactly one bullet.
    field.setPin(QString());
    EXPECT_EQ(text->characterCount(), 0);
    const QString bullet(QChar(0x2022));
    // In order: typing 4, typing 2, the backspace, then setPin. Each event carries one bullet, so
    // the digit is not given away here either.
    const QList<std::pair<QAccessible::Event, QString>> expected{
        {QAccessible::TextInserted, bullet}, {QAccessible::TextInserted, bullet}, {QAccessible::TextRemoved, bullet},
        {QAccessible::TextRemoved, bullet}};
    EXPECT_EQ(heard, expected);
    // The handler goes first, because it dereferences the pointer that is cleared below. The field
    // is destroyed only at the end of the test, when its events can no longer reach the list.
    QAccessible::installUpdateHandler(nullptr);
    platform->setActive(false);
    events = nullptr;
}
