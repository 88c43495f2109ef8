/*
 * Checks an owner's password against a PAM stack, first through the static check, which returns
 * its answer, then through an instance that reports by callback. Both tests skip unless
 * PAM_WRAPPER is 1, as they rely on the test stack's service and user.
 */
#include "platform/linux/PamOwnerAuthentication.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

using Result = OwnerAuthentication::Result;

namespace {
bool underTestStack() { return qEnvironmentVariable("PAM_WRAPPER") == QLatin1String("1"); }
} // namespace

TEST(PamOwnerAuthentication, TheStackAcceptsTheRightPasswordAndRefusesAWrongOne)
{
    if (!underTestStack())
        GTEST_SKIP() << "runs under pam_wrapper (ctest: PamOwnerAuthenticationWithTestStack)";
    const QString service = QStringLiteral("nimbrella-test"), user = QStringLiteral("owner");
    EXPECT_EQ(PamOwnerAuthentication::check(service, user, "right horse battery"), Result::accepted);
    EXPECT_EQ(PamOwnerAuthentication::check(service, user, "right horse"), Result::refused);
    // These 21 bytes are the 19 of the right password, a null byte and an x. Cut at the null like
    // a C string they would match, so they must be refused as a whole.
    EXPECT_EQ(PamOwnerAuthentication::check(service, user, QByteArray("right horse battery\0x", 21)), Result::refused);
    EXPECT_EQ(PamOwnerAuthentication::check(service, QStringLiteral("nobody-here"), "right horse battery"), Result::refused);
}

TEST(PamOwnerAuthentication, AnswersOnTheMainThreadAndWipesWhatItWasGiven)
{
    if (!underTestStack())
        GTEST_SKIP() << "runs under pam_wrapper (ctest: PamOwnerAuthenticationWithTestStack)";
    // The running user is not in the test stack's list: refused, later.
    PamOwnerAuthentication authentication(QStringLiteral("nimbrella-test"));
    ASSERT_TRUE(authentication.canAuthenticate());
    std::optional<Result> answer;
    QByteArray password("right horse battery");
    authentication.authenticate(std::move(password), [&](Result r) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        answer = r;
    });
    EXPECT_TRUE(password.isEmpty());
    QElapsedTimer waited;
    waited.start();
    // The callback is delivered on this thread, so events have to be processed here for it to run.
    // Without an answer the wait ends after 10 s and the assertion below fails.
    while (!answer && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, Result::refused);
}
