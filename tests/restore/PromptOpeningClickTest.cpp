// The restore button's prompt opens with its Cancel button where the
// pointer is: the second click of a double-click on the button must not
// answer it at once (one click on X11 and Wayland alike).
#include "main/restore/NimboOwnerPasswordPrompt.h"
#include "main/restore/NimboPINChallengeView.h"
#include "main/shell/Localization.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeOwnerAuthentication.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>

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

} // namespace

TEST(PromptOpenedByAClick, TheRestOfADoubleClickDoesNotCancelThePINChallenge)
{
    ShortDoubleClick interval;
    FakeClock clock;
    std::optional<bool> finished;
    NimboPINChallengeView challenge(clock, 4, true, std::nullopt,
                                    [](const QString &) { return NimboRestorePIN::Result::rejected(4); },
                                    [&finished](bool success) { finished = success; });
    challenge.show();
    expectOnlyTheLateClickAnswers(challenge.cancelButton(), [&] { return finished.has_value(); });
    EXPECT_EQ(finished, std::optional<bool>(false));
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
