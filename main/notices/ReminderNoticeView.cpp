/*
 * Builds one reminder card in its constructor from the given fields: a summary row on top and an
 * actions area below it. The actions area takes one of two shapes, depending on whether a date is
 * being edited, and the members of the other shape stay null. The close handler, buttons, menu and
 * editor all end in the same callback, each with its own response, so the card stores no answer.
 * The Return key is attached last because it needs the confirm button to exist.
 */
#include "main/notices/ReminderNoticeView.h"

#include "main/notices/NimboReminderDateEditor.h"
#include "main/notices/NoticeActionButton.h"
#include "main/notices/NoticeText.h"
#include "main/notices/ReminderSnoozeControl.h"
#include "main/notices/ReturnKeyAnswer.h"
#include "main/shell/Localization.h"

#include <QBoxLayout>
#include <QPainter>

#include <cmath>

namespace {

// The symbol on its rounded square.
class Badge final : public QWidget
{
public:
    Badge(const QString &symbol, double side, bool dark, QWidget *parent)
        : QWidget(parent)
        , m_symbol(symbol)
        , m_dark(dark)
    {
        // Widget sizes are whole pixels, so a side of 30.6 becomes 31.
        setFixedSize(int(std::lround(side)), int(std::lround(side)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        NoticeStyle::paintBadge(painter, QRectF(rect()), m_symbol, 15, m_dark, 9, devicePixelRatioF());
    }

private:
    QString m_symbol;
    bool m_dark;
};

} // namespace

// The base class is built before any member, so its arguments, including the copy of the callback
// for the dismiss handler, are taken from `fields` while it is still intact. After the move only
// m_fields may be read.
ReminderNoticeView::ReminderNoticeView(Fields fields, const NoticeCardContext &context, QWidget *parent)
    : FloatingNoticeCard(fields.width, L("关闭窗口"), context.environment.dark, context.environment.reduceMotion,
                         [respond = fields.respond] {
                             if (respond)
                                 respond(NimboReminderResponse::dismiss());
                         },
                         parent)
    , m_fields(std::move(fields))
{
    setSummary(makeSummary(context));
    setActions(makeActions(context));
    // Has to follow makeActions(): with m_confirm still null the call would return without
    // attaching anything.
    setAnswersReturn(m_fields.isFirst);
}

void ReminderNoticeView::setAnswersReturn(bool answers)
{
    if (answers == answersReturn() || !m_confirm)
        return;
    // Deleting the object clears the QPointer, so answersReturn() turns false, and its destroyed
    // signal schedules both shortcuts for deletion.
    delete m_returnKey;
    if (answers)
        m_returnKey = new ReturnKeyAnswer(m_confirm);
}

QWidget *ReminderNoticeView::makeSummary(const NoticeCardContext &context)
{
    const bool dark = context.environment.dark;
    const bool hasMessage = !m_fields.message.isEmpty();
    auto *summary = new QWidget;
    auto *row = new QHBoxLayout(summary);
    row->setContentsMargins(0, 0, int(std::lround(m_fields.closeInset)), 0);
    row->setSpacing(int(std::lround(m_fields.summarySpacing)));
    auto *badge = new Badge(m_fields.symbolName, m_fields.iconSize, dark, summary);
    // Without a message the badge and the title are centred on each other. With one, both start at
    // the top, the text 3 pixels lower.
    row->addWidget(badge, 0, hasMessage ? Qt::AlignTop : Qt::AlignVCenter);

    auto *texts = new QWidget(summary);
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, hasMessage ? 3 : 0, 0, 0);
    column->setSpacing(5);
    m_title = new NoticeText(m_fields.title, texts);
    m_title->setFont(NoticeStyle::font(14, QFont::DemiBold));
    m_title->setColor(NoticeStyle::primary(dark));
    m_title->setMaximumLines(2);
    column->addWidget(m_title);
    if (hasMessage) {
        m_message = new NoticeText(m_fields.message, texts);
        m_message->setFont(NoticeStyle::font(m_fields.messageFontSize));
        m_message->setColor(NoticeStyle::primary(dark, context.environment.increasedContrast ? 1.0 : 0.8));
        m_message->setMaximumLines(reminderMessageLineLimit(m_fields.messageHeight, m_fields.messageFontSize));
        column->addWidget(m_message);
    }
    row->addWidget(texts, 1, hasMessage ? Qt::AlignTop : Qt::AlignVCenter);
    return summary;
}

QWidget *ReminderNoticeView::makeActions(const NoticeCardContext &context)
{
    const auto respond = m_fields.respond;
    // Holds its own copy of the callback, so the handlers below never reach into m_fields. The
    // check is needed because calling an empty std::function throws.
    auto answer = [respond](const NimboReminderResponse &response) {
        if (respond)
            respond(response);
    };
    auto *actions = new QWidget;
    auto *outer = new QVBoxLayout(actions);
    outer->setContentsMargins(0, 0, 0, 0);
    // Returning early leaves m_snooze and m_confirm null, so their accessors return null and
    // setAnswersReturn() does nothing on a card that shows the editor.
    if (m_fields.editingDate) {
        m_editor = new NimboReminderDateEditor(
            *m_fields.editingDate, [answer] { answer(NimboReminderResponse::cancelDate()); },
            [answer](double date) { answer(NimboReminderResponse::postpone(date)); }, context, actions);
        outer->addWidget(m_editor);
        return actions;
    }
    m_snooze = new ReminderSnoozeControl(m_fields.snoozeMinutes, 28, 7, m_fields.reminder, m_fields.allowsDateChange,
                                         answer, context, actions);
    m_confirm = new NoticeActionButton(m_fields.confirmTitle, {true, 28, true, context.environment.dark}, actions);
    connect(m_confirm, &QAbstractButton::clicked, this, [answer] { answer(NimboReminderResponse::confirm()); });
    // Where the card takes the focus, a screen reader says what it reminds of.
    m_confirm->setAccessibleDescription(m_fields.message.isEmpty() ? m_fields.title
                                                                   : m_fields.title + QStringLiteral(". ") + m_fields.message);
    // The row when it fits the card's inner width, else a column, both to the trailing edge.
    const int inner = int(std::lround(m_fields.width)) - 32;
    // With the default width of 320, inner is 288: a snooze control of 170 and a confirm button of
    // 110 need exactly 288 with the gap and share a row. One pixel more and they are stacked.
    m_actionsInRow = m_snooze->sizeHint().width() + 8 + m_confirm->sizeHint().width() <= inner;
    auto *box = new QBoxLayout(m_actionsInRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    box->setSpacing(m_actionsInRow ? 8 : 6);
    box->addWidget(m_snooze, 0, Qt::AlignRight | Qt::AlignVCenter);
    box->addWidget(m_confirm, 0, Qt::AlignRight | Qt::AlignVCenter);
    outer->addLayout(box);
    outer->setAlignment(box, Qt::AlignRight);
    return actions;
}
