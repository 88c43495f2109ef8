/*
 * Builds the large reminder card and paints its parts. The card holds a frame that paints the
 * shadows, and the frame holds the surface on which badge, texts, controls and cross lie. What is
 * built depends on the fields given to the constructor: with a date being edited there is a date
 * editor, otherwise the snooze control and the confirm button. The answers of all these controls
 * run through one lambda to the `respond` callback. Later changes of contrast or transparency are
 * handed to the existing children, which are not rebuilt.
 */
#include "main/notices/CenteredReminderCard.h"

#include "main/notices/NimboReminderDateEditor.h"
#include "main/notices/NoticeText.h"
#include "main/notices/ReminderSnoozeControl.h"
#include "main/notices/ReturnKeyAnswer.h"
#include "main/shell/Localization.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <cmath>

namespace {

QColor inkOf(bool dark) { return NoticeStyle::grey(dark ? 0.95 : 0.12); }

// The card's body: a rounded rectangle (radius 24) with two soft shadows,
// filled with a gradient, or the window colour when transparency is reduced
// or contrast increased.
class CenteredSurface final : public QWidget
{
public:
    CenteredSurface(const NoticeEnvironment &environment, QWidget *parent)
        : QWidget(parent)
        , m_environment(environment)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

    // The same condition as CenteredReminderCard::drawsGradient(), which reports this fill to the
    // outside; change both together.
    bool drawsGradient() const { return !m_environment.reduceTransparency && !m_environment.increasedContrast; }
    void setEnvironment(const NoticeEnvironment &environment)
    {
        m_environment = environment;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF shape(rect());
        const bool dark = m_environment.dark;
        // With more contrast a strong edge sets the card off the dimmed screen.
        if (m_environment.increasedContrast)
            painter.setPen(QPen(NoticeStyle::grey(dark ? 1.0 : 0.0, 0.6), 1));
        else
            painter.setPen(Qt::NoPen);
        if (drawsGradient()) {
            QLinearGradient fill(shape.topLeft(), shape.bottomRight());
            fill.setColorAt(0, dark ? QColor::fromRgbF(0.139f, 0.152f, 0.173f) : NoticeStyle::grey(0.99));
            fill.setColorAt(1, dark ? QColor::fromRgbF(0.103f, 0.112f, 0.128f) : QColor::fromRgbF(0.955f, 0.963f, 0.975f));
            painter.setBrush(fill);
        } else {
            painter.setBrush(dark ? QColor(30, 30, 32) : QColor(236, 236, 236));
        }
        // A one-pixel pen is centred on the path, so the path moves in by half a pixel. Otherwise
        // the outer half of the edge would be cut off at the widget's border.
        const QRectF body = m_environment.increasedContrast ? shape.adjusted(0.5, 0.5, -0.5, -0.5) : shape;
        painter.drawRoundedRect(body, 24, 24);
    }

private:
    NoticeEnvironment m_environment;
};

// The shadows lie outside the surface, in the card's 40-point margin.
class ShadowedFrame final : public QWidget
{
public:
    ShadowedFrame(bool dark, QWidget *parent) : QWidget(parent), m_dark(dark) { setAttribute(Qt::WA_TranslucentBackground); }
    // Set after construction, since the surface is created as a child of this frame. Until then
    // nothing is painted.
    QWidget *surface = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!surface)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The surface is a direct child, so its geometry is already in this widget's coordinates.
        // Being a child, it is also painted over the shadows, which show only around it.
        const QRectF shape(surface->geometry());
        NoticeStyle::paintShadow(painter, shape, 24, NoticeStyle::grey(0, m_dark ? 0.40 : 0.25), 17, 10);
        NoticeStyle::paintShadow(painter, shape, 24, NoticeStyle::grey(0, m_dark ? 0.25 : 0.16), 6, 3);
    }

private:
    bool m_dark;
};

// The cross: an 11-point "xmark" on a 24-point disc inside a 34-point hit frame.
class CenteredCloseButton final : public QAbstractButton
{
public:
    CenteredCloseButton(const NoticeEnvironment &environment, QWidget *parent)
        : QAbstractButton(parent)
        , m_environment(environment)
    {
        setFixedSize(34, 34);
        setAccessibleName(L("关闭窗口"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    void setEnvironment(const NoticeEnvironment &environment)
    {
        m_environment = environment;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = inkOf(m_environment.dark);
        QColor disc = ink;
        disc.setAlphaF(0.08f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(QRectF(5, 5, 24, 24));
        QColor mark = ink;
        mark.setAlphaF(m_environment.increasedContrast ? 1.0f : 0.68f);
        const QPixmap cross = NoticeStyle::symbol(QStringLiteral("xmark"), 11, mark, devicePixelRatioF());
        // The mark is centred on the 34-point frame: 11.5 + 11 / 2 = 17, the same centre as the
        // disc, which runs from 5 to 29.
        painter.drawPixmap(QPointF(11.5, 11.5), cross);
        NoticeStyle::paintFocusRing(painter, this, QRectF(3, 3, 28, 28), 14);
    }

private:
    NoticeEnvironment m_environment;
};

// The round badge of the reminder's symbol.
class RoundBadge final : public QWidget
{
public:
    RoundBadge(const QString &symbol, bool dark, QWidget *parent) : QWidget(parent), m_symbol(symbol), m_dark(dark)
    {
        setFixedSize(50, 50);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        NoticeStyle::paintBadge(painter, QRectF(rect()), m_symbol, 23, m_dark, -1, devicePixelRatioF());
    }

private:
    QString m_symbol;
    bool m_dark;
};

} // namespace

CenteredReminderButton::CenteredReminderButton(const QString &title, bool emphasized, const NoticeEnvironment &environment,
                                               QWidget *parent)
    : QAbstractButton(parent)
    , m_emphasized(emphasized)
    , m_environment(environment)
{
    setText(title);
    setFont(NoticeStyle::font(13, emphasized ? QFont::DemiBold : QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CenteredReminderButton::setEnvironment(const NoticeEnvironment &environment)
{
    m_environment = environment;
    update();
}

QSize CenteredReminderButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The 32 points are the 16 on each side that paintEvent() leaves free around the text; the two
    // have to match or the title is cut. A title 40 points wide gives 72, which an emphasized
    // button raises to 86.
    int width = int(std::ceil(metrics.horizontalAdvance(text()))) + 32;
    if (m_emphasized)
        width = std::max(width, 86);
    // The height grows with the font: a line of 20 points stays at 34, one of 30 gives 38.
    return QSize(width, std::max(34, int(std::ceil(metrics.height())) + 8));
}

void CenteredReminderButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = m_environment.dark;
    const QColor base = inkOf(dark);
    // Pressing changes only the opacity: an emphasized button becomes fainter, while a plain one
    // gets a stronger tint.
    QColor fill;
    if (m_emphasized) {
        fill = NoticeStyle::grey(dark ? 0.88 : 0.14, isDown() ? 0.78 : 1.0);
    } else {
        fill = base;
        fill.setAlphaF(isDown() ? 0.17f : 0.09f);
    }
    const QRectF capsule(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // A radius of half the height makes the ends full semicircles at whatever height the font
    // leads to.
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    if (m_environment.increasedContrast) {
        QColor border = base;
        border.setAlphaF(0.43f);
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        const QRectF inner = capsule.adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    }
    // An emphasized button is light on a dark card and dark on a light one, so its text takes the
    // opposite of the card's ink.
    painter.setPen(m_emphasized ? (dark ? QColor(Qt::black) : QColor(Qt::white)) : base);
    painter.setFont(font());
    painter.drawText(capsule.adjusted(16, 0, -16, 0), Qt::AlignCenter, text());
    NoticeStyle::paintFocusRing(painter, this, capsule, capsule.height() / 2);
}

CenteredReminderCard::CenteredReminderCard(Fields fields, const NoticeCardContext &context, QWidget *parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
    , m_environment(context.environment)
{
    setAttribute(Qt::WA_TranslucentBackground);
    const bool dark = m_environment.dark;
    const QString body = m_fields.reminder.presentationBody(m_fields.isPreview);
    const bool hasBody = !body.isEmpty();
    const int width = int(std::lround(m_fields.width));
    // Copied out of the fields so that the lambdas below carry the callback themselves and need no
    // pointer to the card. An empty callback makes every answer do nothing.
    const auto respond = m_fields.respond;
    auto answer = [respond](const NimboReminderResponse &response) {
        if (respond)
            respond(response);
    };

    auto *frame = new ShadowedFrame(dark, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto *frameLayout = new QVBoxLayout(frame);
    // These margins are the room for the shadows. The 80 points added to the card's width and
    // height elsewhere are the two sides of this 40.
    frameLayout->setContentsMargins(40, 40, 40, 40);
    auto *surface = new CenteredSurface(m_environment, frame);
    m_surface = surface;
    // Without this the frame paints no shadows.
    frame->surface = surface;
    surface->setFixedWidth(width);
    frameLayout->addWidget(surface);

    auto *column = new QVBoxLayout(surface);
    // A card with a title alone gets tighter margins and spacing.
    const int vertical = hasBody ? 28 : 24;
    column->setContentsMargins(32, vertical, 32, vertical);
    column->setSpacing(hasBody ? 18 : 16);
    column->addWidget(new RoundBadge(m_fields.reminder.symbolName(), dark, surface), 0, Qt::AlignHCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    m_title = new NoticeText(m_fields.reminder.displayTitle(), surface);
    m_title->setFont(NoticeStyle::font(23, QFont::DemiBold));
    m_title->setColor(ink());
    m_title->setMaximumLines(3);
    m_title->setAlignment(Qt::AlignHCenter);
    texts->addWidget(m_title);
    if (hasBody) {
        m_body = new NoticeText(body, surface);
        m_body->setFont(NoticeStyle::font(15));
        m_body->setColor(bodyColor());
        m_body->setAlignment(Qt::AlignHCenter);
        // The 15 repeats the size of the body's font set above; change them together.
        m_body->setMaximumLines(reminderMessageLineLimit(m_fields.messageHeight, 15));
        texts->addWidget(m_body);
    }
    column->addLayout(texts);

    // Only one branch is built for the life of the card. While a date is edited m_snooze and
    // m_confirm stay null, otherwise m_editor does, so users of these pointers must check them.
    if (m_fields.editingDate) {
        m_editor = new NimboReminderDateEditor(
            *m_fields.editingDate, [answer] { answer(NimboReminderResponse::cancelDate()); },
            [answer](double date) { answer(NimboReminderResponse::postpone(date)); }, context, surface);
        m_editor->setMaximumWidth(240);
        column->addWidget(m_editor, 0, Qt::AlignHCenter);
    } else {
        m_snooze = new ReminderSnoozeControl(m_fields.snoozeMinutes, 34, 17, m_fields.reminder, m_fields.allowsDateChange,
                                             answer, context, surface);
        m_confirm = new CenteredReminderButton(m_fields.isPreview ? L("我知道了") : L("知道了"), true, m_environment, surface);
        connect(m_confirm, &QAbstractButton::clicked, this, [answer] { answer(NimboReminderResponse::confirm()); });
        new ReturnKeyAnswer(m_confirm);
        // The card shows with the focus here: a screen reader says what it reminds of.
        m_confirm->setAccessibleDescription(hasBody ? m_fields.reminder.displayTitle() + QStringLiteral(". ") + body
                                                    : m_fields.reminder.displayTitle());
        // The 64 points are the column's two side margins of 32. A width of 460 leaves 396: a
        // snooze control of 280 with a confirm button of 86 needs 280 + 10 + 86 = 376 and stays in
        // a row, while one of 320 needs 416 and the two are stacked.
        const int inner = width - 64;
        m_actionsInRow = m_snooze->sizeHint().width() + 10 + m_confirm->sizeHint().width() <= inner;
        auto *box = new QBoxLayout(m_actionsInRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        box->setSpacing(m_actionsInRow ? 10 : 8);
        box->addWidget(m_snooze, 0, Qt::AlignCenter);
        box->addWidget(m_confirm, 0, Qt::AlignCenter);
        column->addLayout(box);
        column->setAlignment(box, Qt::AlignHCenter);
    }

    // Not in any layout but placed by hand at the end, and created last so that it lies above its
    // siblings. At a width of 460 it moves to x = 419; its disc starts 5 points further in and
    // spans 424 to 448, which leaves 12 to the edge. As the surface's width is fixed, the place
    // stays right.
    m_close = new CenteredCloseButton(m_environment, surface);
    connect(m_close, &QAbstractButton::clicked, this, [answer] { answer(NimboReminderResponse::dismiss()); });
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The texts wrap, so the height has to be asked for through heightForWidth(); the width never
    // changes.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFixedWidth(width + 80);
    // The disc sits 12 points in from the surface's top and right edges.
    m_close->move(width - 12 - 29, 12 - 5);
}

bool CenteredReminderCard::drawsGradient() const
{
    return !m_environment.reduceTransparency && !m_environment.increasedContrast;
}

QColor CenteredReminderCard::ink() const { return inkOf(m_environment.dark); }

QColor CenteredReminderCard::bodyColor() const
{
    // Starts from the opaque ink and only thins it, so full contrast gives the body the same
    // colour as the title.
    QColor color = ink();
    color.setAlphaF(m_environment.increasedContrast ? 1.0f : 0.76f);
    return color;
}

void CenteredReminderCard::followContrast(const NoticeEnvironment &environment)
{
    // Light or dark stays as built: the snooze control and the date editor take it when made.
    NoticeEnvironment next = environment;
    next.dark = m_environment.dark;
    // Compared after the old dark value is put back, so a switch between light and dark alone ends
    // here.
    if (next == m_environment)
        return;
    m_environment = next;
    // The casts hold because the constructor stores just these types in the two pointers. The
    // members have base types since both classes are local to this file.
    static_cast<CenteredSurface *>(m_surface)->setEnvironment(next);
    static_cast<CenteredCloseButton *>(m_close)->setEnvironment(next);
    // Null when the reminder has no body text. The title needs no update: its ink depends only on
    // light or dark, which does not change here.
    if (m_body)
        m_body->setColor(bodyColor());
    if (m_confirm)
        m_confirm->setEnvironment(next);
    if (m_snooze)
        m_snooze->setIncreasedContrast(next.increasedContrast);
}

QRegion CenteredReminderCard::outline() const
{
    // Laid out first: the cut may be asked for before the card was shown.
    if (layout())
        layout()->activate();
    // The order matters: the card's own layout first gives the frame its size, and only then can
    // the frame's layout place the surface that is measured below.
    if (QLayout *frameLayout = m_surface->parentWidget()->layout())
        frameLayout->activate();
    QPainterPath shape;
    // The radius of 24 is the one the surface and its shadows are painted with; a different one
    // here would cut into the corners or leave gaps.
    shape.addRoundedRect(QRectF(QRect(m_surface->mapTo(this, QPoint()), m_surface->size())), 24, 24);
    return QRegion(shape.toFillPolygon().toPolygon());
}

int CenteredReminderCard::heightForWidth(int) const
{
    // The width asked for is ignored because the card's width is fixed by its fields. The result
    // is the surface's height at that width plus the shadow margins above and below.
    return m_surface->layout()->heightForWidth(int(std::lround(m_fields.width))) + 80;
}

// The 0 is a mere placeholder, as heightForWidth() does not read its argument.
QSize CenteredReminderCard::sizeHint() const { return QSize(int(std::lround(m_fields.width)) + 80, heightForWidth(0)); }
