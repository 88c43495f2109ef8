/*
 * Builds a notice card that counts down to a system action and passes the user's choice back
 * through the model's callbacks. The constructor assembles a summary with the ring, title and
 * note, then picks a button arrangement from the measured button widths and hands both parts to
 * the base card. The model is the shared state: its remainingSecondsChanged signal drives the
 * ring's arc and recolours the action symbol, while clicks go the other way into onSnooze, onSkip
 * and onClose. The card itself neither counts time nor runs the action.
 */
#include "main/notices/AdvanceNoticeView.h"

#include "main/notices/AdvanceNoticeViewModel.h"
#include "main/notices/NoticeActionButton.h"
#include "main/shell/Localization.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {

// The accent tone comes from the widget's palette and so follows its highlight colour, while the
// other two are fixed. The return after the switch covers a value outside the enum.
QColor toneColor(AdvanceNoticeViewModel::RingTone tone, const QWidget *widget)
{
    switch (tone) {
    case AdvanceNoticeViewModel::RingTone::accent: return widget->palette().color(QPalette::Highlight);
    case AdvanceNoticeViewModel::RingTone::orange: return QColor(255, 149, 0);
    case AdvanceNoticeViewModel::RingTone::red: return QColor(255, 59, 48);
    }
    return Qt::red;
}

// The ring with the time left in its middle; the arc eases to each new value
// over a second, at once when motion is reduced.
class CountdownRing final : public QWidget
{
public:
    CountdownRing(AdvanceNoticeViewModel *model, const NoticeEnvironment &environment, QWidget *parent)
        : QWidget(parent)
        , m_model(model)
        , m_environment(environment)
    {
        setFixedSize(58, 58);
        // Starts at the model's current share, so a card opened partway through the countdown
        // doesn't first show a full ring.
        m_fraction = fraction();
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(1000);
        m_animation->setEasingCurve(QEasingCurve::Linear);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            // Each intermediate value is kept, so m_fraction is what the arc shows at this moment,
            // not its target.
            m_fraction = v.toDouble();
            update();
        });
        connect(model, &AdvanceNoticeViewModel::remainingSecondsChanged, this, [this] {
            m_animation->stop();
            if (m_environment.reduceMotion) {
                m_fraction = fraction();
                update();
                return;
            }
            // Starts from the arc as drawn, so a change that arrives in mid-animation causes no
            // jump. With 60 seconds in total, going from 30 to 29 moves the arc from 0.5 to about
            // 0.483.
            m_animation->setStartValue(m_fraction);
            m_animation->setEndValue(fraction());
            m_animation->start();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half the 5-pixel pen lies outside the path, so an inset of 2.5 keeps the stroke within
        // the widget.
        const QRectF circle = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
        QColor track = NoticeStyle::secondary(m_environment.dark);
        track.setAlphaF(0.15f);
        painter.setPen(QPen(track, 5, Qt::SolidLine, Qt::FlatCap));
        painter.drawEllipse(circle);
        const QColor tone = toneColor(m_model->ringTone(), this);
        // Qt measures arcs in sixteenths of a degree, counterclockwise from three o'clock. The
        // start of 90 * 16 is therefore the top, and the negative span runs clockwise: a fraction
        // of 0.25 gives -1440, a quarter turn.
        painter.setPen(QPen(tone, 5, Qt::SolidLine, Qt::RoundCap));
        // From the top, clockwise.
        painter.drawArc(circle, 90 * 16, -int(std::lround(m_fraction * 360 * 16)));
        painter.setPen(NoticeStyle::primary(m_environment.dark));
        QFont digits = NoticeStyle::font(15, QFont::DemiBold);
        // Digits of equal width keep the centred time from shifting sideways as it counts. The
        // text is read straight from the model, so it steps while the arc glides.
        digits.setStyleHint(QFont::Monospace);
        digits.setFixedPitch(true);
        painter.setFont(digits);
        painter.drawText(rect(), Qt::AlignCenter, AdvanceNoticeView::timeText(m_model->remainingSeconds()));
    }

private:
    double fraction() const
    {
        // The cast avoids integer division, which would give 0 for 45 of 60 seconds instead of
        // 0.75. A total of zero or less yields an empty ring.
        return m_model->totalSeconds() > 0 ? double(m_model->remainingSeconds()) / m_model->totalSeconds() : 0.0;
    }

    AdvanceNoticeViewModel *m_model;
    NoticeEnvironment m_environment;
    QVariantAnimation *m_animation = nullptr;
    double m_fraction = 1;
};

} // namespace

// Negative input is shown as 0:00. Seconds are padded to two digits and minutes are not, so 96
// gives 1:36 and 5 gives 0:05. There is no hours part: 3600 gives 60:00.
QString AdvanceNoticeView::timeText(int seconds)
{
    seconds = std::max(0, seconds);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

AdvanceNoticeView::AdvanceNoticeView(AdvanceNoticeViewModel *model, double width, const NoticeCardContext &context,
                                     QWidget *parent)
    : FloatingNoticeCard(width, L("关闭提示后，系统动作仍会按时执行。"), context.environment.dark,
                         context.environment.reduceMotion,
                         [weak = QPointer<AdvanceNoticeViewModel>(model)] {
                             // Captures its own weak pointer because the base class is constructed
                             // before m_model. The callback may also be unset, so both are
                             // checked.
                             if (weak && weak->onClose)
                                 weak->onClose();
                         },
                         parent)
    , m_model(model)
{
    const bool dark = context.environment.dark;
    QPointer<AdvanceNoticeViewModel> weak(model);
    // Summary: the ring, then the action and the note.
    auto *summary = new QWidget;
    auto *row = new QHBoxLayout(summary);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    m_ring = new CountdownRing(model, context.environment, summary);
    row->addWidget(m_ring, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto *symbol = new QLabel(summary);
    // The pixmap has its colour and pixel ratio baked in, so a later tone change needs a new one.
    // The connection at the end of the constructor makes it.
    symbol->setPixmap(NoticeStyle::symbol(NimboSystemActions::symbolName(model->action()), 13,
                                          toneColor(model->ringTone(), this), devicePixelRatioF()));
    titleRow->addWidget(symbol, 0, Qt::AlignVCenter);
    auto *title = new QLabel(NimboSystemActions::title(model->action()), summary);
    title->setTextFormat(Qt::PlainText);
    title->setFont(NoticeStyle::font(13, QFont::DemiBold));
    QPalette primary = title->palette();
    primary.setColor(QPalette::WindowText, NoticeStyle::primary(dark));
    title->setPalette(primary);
    titleRow->addWidget(title, 1, Qt::AlignVCenter);
    column->addLayout(titleRow);
    auto *note = new QLabel(L("未操作将自动执行"), summary);
    note->setTextFormat(Qt::PlainText);
    note->setFont(NoticeStyle::font(11));
    QPalette secondary = note->palette();
    secondary.setColor(QPalette::WindowText, NoticeStyle::secondary(dark));
    note->setPalette(secondary);
    column->addWidget(note);
    row->addLayout(column, 1);
    setSummary(summary);

    // Actions: the first arrangement that fits the inner width.
    auto *actions = new QWidget;
    const NoticeActionButton::Style plain{false, 24, false, dark};
    const NoticeActionButton::Style emphasized{true, 24, false, dark};
    m_delay15 = new NoticeActionButton(L("延后 15 分钟"), plain, actions);
    m_delay30 = new NoticeActionButton(L("延后 30 分钟"), plain, actions);
    m_skip = new NoticeActionButton(L("跳过本次"), emphasized, actions);
    connect(m_delay15, &QAbstractButton::clicked, this, [weak] {
        if (weak && weak->onSnooze)
            weak->onSnooze(15);
    });
    connect(m_delay30, &QAbstractButton::clicked, this, [weak] {
        if (weak && weak->onSnooze)
            weak->onSnooze(30);
    });
    connect(m_skip, &QAbstractButton::clicked, this, [weak] {
        if (weak && weak->onSkip)
            weak->onSkip();
    });
    // The arrangement is chosen once, from the width passed in, and isn't recomputed on resize.
    const int inner = int(std::lround(width)) - 32;
    const int w15 = m_delay15->sizeHint().width(), w30 = m_delay30->sizeHint().width(), wSkip = m_skip->sizeHint().width();
    // The 12 is two gaps of 6, and the 8 below is the single gap between the delays; both must
    // match the spacings set in the switch. With buttons of 90, 90 and 70, a row needs 262 and the
    // two-line form 188, so an inner width of 268 gives a row, 208 puts the delays above skip, and
    // 168 gives a column.
    if (w15 + w30 + wSkip + 12 <= inner)
        m_arrangement = Arrangement::row;
    else if (std::max(w15 + w30 + 8, wSkip) <= inner)
        m_arrangement = Arrangement::delaysAboveSkip;
    else
        m_arrangement = Arrangement::column;
    auto *outer = new QVBoxLayout(actions);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);
    // The buttons already belong to the actions widget, so each case only positions them. The
    // leading stretch or the right alignment keeps them at the right edge.
    switch (m_arrangement) {
    case Arrangement::row: {
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        line->addStretch(1);
        line->addWidget(m_delay15);
        line->addWidget(m_delay30);
        line->addWidget(m_skip);
        outer->addLayout(line);
        break;
    }
    case Arrangement::delaysAboveSkip: {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        line->addStretch(1);
        line->addWidget(m_delay15);
        line->addWidget(m_delay30);
        outer->addLayout(line);
        outer->addWidget(m_skip, 0, Qt::AlignRight);
        break;
    }
    case Arrangement::column:
        for (QWidget *button : {static_cast<QWidget *>(m_delay15), static_cast<QWidget *>(m_delay30),
                                static_cast<QWidget *>(m_skip)})
            outer->addWidget(button, 0, Qt::AlignRight);
        break;
    }
    setActions(actions);
    // The label is the connection's context, so the update ends with the label. The weak pointer
    // guards the reads from the model.
    connect(model, &AdvanceNoticeViewModel::remainingSecondsChanged, symbol, [symbol, weak, this] {
        if (weak)
            symbol->setPixmap(NoticeStyle::symbol(NimboSystemActions::symbolName(weak->action()), 13,
                                                  toneColor(weak->ringTone(), this), devicePixelRatioF()));
    });
}

// Empty once the model has been destroyed, since m_model is a QPointer and becomes null then.
QString AdvanceNoticeView::shownTime() const { return m_model ? timeText(m_model->remainingSeconds()) : QString(); }
