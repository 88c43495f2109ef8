// Check: the notice card with a wrapping title and a long message reports
// its whole size whatever height it is offered, and a custom reminder's body
// adds height to the notice card and to the attention card.
#include "main/notices/NimboReminderPresenter.h"

#include "main/notices/CenteredReminderCard.h"
#include "main/notices/ReminderNoticeView.h"
#include "main/self-check/NimboReminderFixtures.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QLayout>

#include <memory>

namespace {

// Sets only the clock of the context. It reads the real time at each call, in the same reference
// seconds in which the reminder's date is given below.
NoticeCardContext sizeCheckContext()
{
    NoticeCardContext context;
    context.now = [] { return Clock::referenceSeconds(QDateTime::currentDateTimeUtc()); };
    return context;
}

// The size the card takes when offered `offer`, by its own size constraints.
QSize fittingSize(const QWidget &card, const QSize &offer)
{
    // Qt weighs the offer against the widget's minimum and maximum sizes, its size hints and its
    // height for width, so the result is larger than the offer when the content needs more room.
    // The card need not be shown for this.
    return QLayout::closestAcceptableSize(&card, offer);
}

// The metrics are fixed here, so two cards differ only by the arguments. The response handler does
// nothing, as the cards are measured and never answered.
ReminderNoticeView::Fields noticeFields(const QString &title, const QString &message, const QString &confirm,
                                        int snoozeMinutes, bool isFirst)
{
    ReminderNoticeView::Fields fields;
    fields.messageFontSize = 13;
    fields.iconSize = 30;
    fields.summarySpacing = 10;
    fields.closeInset = 17;
    fields.title = title;
    fields.message = message;
    fields.symbolName = QStringLiteral("bell");
    fields.width = 320;
    fields.messageHeight = 160;
    fields.confirmTitle = confirm;
    fields.snoozeMinutes = snoozeMinutes;
    fields.isFirst = isFirst;
    fields.respond = [](const NimboReminderResponse &) {};
    return fields;
}

} // namespace

bool NimboReminderPresenter::previewCardPreservesSize()
{
    const NoticeCardContext context = sizeCheckContext();
    // A wrapping title and a message of six long sentences.
    const ReminderNoticeView longCard(
        noticeFields(QStringLiteral("Project reminder with a title wide enough to wrap onto the next line"),
                     QStringLiteral("Read the documentation and review every project update. ").repeated(6),
                     QStringLiteral("Done"), 10, false),
        context);
    // Both offers have the same width, so the text wraps alike and only the offered height
    // differs.
    const QSize roomy = fittingSize(longCard, QSize(320, 400));
    const QSize cramped = fittingSize(longCard, QSize(320, 50));
    // The height must exceed 50, or the second offer would not be too small and the comparison
    // would prove nothing. A card of 320 by 210 for both offers passes; one squeezed to 320 by 50
    // by the second offer fails.
    if (roomy.height() <= 50 || cramped != roomy)
        return false;

    const HealthReminder reminder =
        NimboReminderFixtures::custom(QStringLiteral("项目资料"), HealthReminderSchedule::interval, context.now() + 3600);
    // A copy gets the body, so the plain reminder stays as the one to compare with.
    HealthReminder withBody = reminder;
    if (!withBody.setCustomBody(QStringLiteral("打开文档，核对更新时间。\n提交前再确认一遍。")))
        return false;

    // Title, buttons and width are the same on each call, so a difference in height can only come
    // from the message.
    auto toastHeight = [&](const QString &message) {
        const ReminderNoticeView card(noticeFields(QStringLiteral("项目资料"), message, QStringLiteral("知道了"), 9, true),
                                      context);
        return fittingSize(card, QSize(320, 400)).height();
    };
    // The body is read from the field in which setCustomBody should have left it. Were that field
    // unset, both calls would measure an empty message, the heights would be equal and the check
    // would fail.
    if (toastHeight(withBody.storedSubtitleOverride.value_or(QString())) <= toastHeight(QString()))
        return false;
    auto overlayHeight = [&](const HealthReminder &shown) {
        CenteredReminderCard::Fields fields;
        fields.reminder = shown;
        fields.isPreview = true;
        fields.snoozeMinutes = 9;
        fields.width = 460;
        fields.messageHeight = 160;
        fields.respond = [](const NimboReminderResponse &) {};
        const CenteredReminderCard card(fields, context);
        return fittingSize(card, QSize(540, 600)).height();
    };
    // Strictly greater: equal heights would mean that the body takes no room on the attention
    // card.
    return overlayHeight(withBody) > overlayHeight(reminder);
}
