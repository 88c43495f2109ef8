// The restore button's prompt opens with its Cancel button where the
// pointer is: the second click of a double-click on the button must not
// answer it at once (one click on X11 and Wayland alike), nor take the
// keyboard from the field typed into.
#include "main/restore/NimboOwnerPasswordPrompt.h"
#include "main/restore/NimboPINChallengeView.h"
#include "main/restore/NimboPINField.h"
#include "main/restore/OpeningClickGuard.h"
#include "main/shell/Localization.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeOwnerAuthentication.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

class ShortDoubleClick
{
public:
    ShortDoubleClick() : m_previous(QGuiApplication::styleHints()->mouseDoubleClickInterval())
    {
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(300);
    }
    ~ShortDoubleClick() { QGuiApplication::styleHints()->setMouseDoubleClickInterval(m_previous); }

private:
    int m_previous;
};

// The double-click's second press and release, then one well after it.
template<typename Ended>
void expectOnlyTheLateClickAnswers(QPushButton *button, Ended ended)
{
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseDClick(button, Qt::LeftButton);
    EXPECT_FALSE(ended()) << "a click within the double-click interval of the opening answered the prompt";
    QTest::qWait(400);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(ended()) << "a later click does not reach the button";
}

// A press and release as the window system delivers them: Qt gives the
// pressed widget the focus before any event filter sees the press.
void clickThroughTheWindow(QWidget *widget, Qt::MouseButton button = Qt::LeftButton)
{
    QWindow *window = widget->window()->windowHandle();
    ASSERT_TRUE(window);
    const QPoint at = widget->mapTo(widget->window(), widget->rect().center());
    QTest::mousePress(window, button, {}, at);
    QTest::mouseRelease(window, button, {}, at);
}

// The prompt's `field` has the keyboard after the double-click's second
// click lands on `button`, and after a right or middle click there once the
// double-click is over; Tab still reaches the button.
void expectTheFieldKeepsTheKeyboard(QWidget *field, QPushButton *button)
{
    field->setFocus();
    clickThroughTheWindow(button);
    EXPECT_EQ(field->window()->focusWidget(), field) << "the rest of the double-click took the keyboard from the field";
    QTest::qWait(400);
    for (Qt::MouseButton later : {Qt::RightButton, Qt::MiddleButton}) {
        clickThroughTheWindow(button, later);
        EXPECT_EQ(field->window()->focusWidget(), field) << "a click of button " << int(later) << " took the keyboard from the field";
    }
    EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
}

// A PIN challenge on a cover, shown, that notes how it ended.
struct ShownChallenge
{
    ShownChallenge()
        : view(clock, 4, true, std::nullopt, [](const QString &) { return NimboRestorePIN::Result::rejected(4); },
               [this](bool success) { finished = success; })
    {
        view.show();
    }
    FakeClock clock;
    std::optional<bool> finished;
    NimboPINChallengeView view;
};

} // namespace

TEST(PromptOpenedByAClick, TheRestOfADoubleClickDoesNotCancelThePINChallenge)
{
    ShortDoubleClick interval;
    ShownChallenge challenge;
    expectOnlyTheLateClickAnswers(challenge.view.cancelButton(), [&] { return challenge.finished.has_value(); });
    EXPECT_EQ(challenge.finished, std::optional<bool>(false));
}

TEST(PromptOpenedByAClick, TheRestOfADoubleClickDoesNotAnswerThePasswordPrompt)
{
    ShortDoubleClick interval;
    FakeOwnerAuthentication authentication;
    auto *prompt = new NimboOwnerPasswordPrompt(authentication, QStringLiteral("restore the displays"));
    std::optional<bool> finished;
    prompt->onFinish = [&finished](bool success) { finished = success; };
    prompt->show();
    QPushButton *cancel = nullptr;
    for (QPushButton *button : prompt->findChildren<QPushButton *>())
        if (button->text() == L("取消"))
            cancel = button;
    ASSERT_TRUE(cancel);
    expectOnlyTheLateClickAnswers(cancel, [&] { return finished.has_value(); });
    EXPECT_EQ(finished, std::optional<bool>(false));
}

TEST(PromptOpenedByAClick, TheRestOfADoubleClickLeavesTheKeyboardInTheField)
{
    ShortDoubleClick interval;
    {
        SCOPED_TRACE("PIN challenge");
        FakeClock clock;
        NimboPINChallengeView challenge(clock, 4, true, std::nullopt,
                                        [](const QString &) { return NimboRestorePIN::Result::rejected(4); }, [](bool) {});
        challenge.show();
        expectTheFieldKeepsTheKeyboard(challenge.field(), challenge.cancelButton());
    }
    FakeOwnerAuthentication authentication;
    for (const QString &title : {L("取消"), L("好")}) {
        SCOPED_TRACE(title.toStdString());
        NimboOwnerPasswordPrompt prompt(authentication, QStringLiteral("restore the displays"));
        prompt.show();
        QPushButton *button = nullptr;
        for (QPushButton *candidate : prompt.findChildren<QPushButton *>())
            if (candidate->text() == title)
                button = candidate;
        ASSERT_TRUE(button);
        expectTheFieldKeepsTheKeyboard(prompt.passwordField(), button);
    }
}

// A slow double-click's second press comes after the double-click interval,
// where the restore button was: there it is dropped for longer; elsewhere,
// and there once a deliberate click's time has come, Cancel answers.
TEST(PromptOpenedByAClick, TheSecondClickOfASlowDoubleClickDoesNotCancelThePINChallenge)
{
    ShortDoubleClick interval;
    ASSERT_EQ(OpeningClickGuard::spotHoldMs(), 1000);
    struct Case
    {
        const char *name;
        bool onSpot;
        int laterMs;
        bool answers;
    };
    for (const Case &c : {Case{"on the spot, after the interval", true, 600, false},
                          Case{"beside the spot, after the interval", false, 600, true},
                          Case{"on the spot, a while later", true, 1300, true}}) {
        SCOPED_TRACE(c.name);
        ShownChallenge challenge;
        QPushButton *cancel = challenge.view.cancelButton();
        // The button's left half, in the challenge's window.
        const QRect spot(cancel->mapTo(&challenge.view, QPoint(0, 0)), QSize(cancel->width() / 2, cancel->height()));
        challenge.view.holdOpeningClicksAt(spot);
        QTest::qWait(c.laterMs);
        QTest::mouseClick(cancel, Qt::LeftButton, {}, QPoint(c.onSpot ? 2 : cancel->width() - 3, cancel->height() / 2));
        EXPECT_EQ(challenge.finished.has_value(), c.answers);
    }
}
