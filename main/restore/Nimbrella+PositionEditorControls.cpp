// While the on-cover position editor is open, the restore panel carries its
// control strip (hint, reset, optional cancel, done) instead of the restore button.
#include "main/Nimbrella.h"

#include "main/rest/NimboBattery.h"
#include "main/restore/RestoreButton.h"
#include "main/restore/RestorePanel.h"
#include "main/shell/Localization.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

class PositionEditorStrip : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(shape, QColor(0, 0, 0, int(0.72 * 255)));
    }
};

// The editor's keys on its cover: Escape leaves it as Cancel does, Return
// ends it as Done does (a focused button takes its own Return first), and a
// window manager's close leaves it as Escape does instead of hiding the cover
// under a preview that then never ends.
class PositionEditorKeys : public QObject
{
public:
    PositionEditorKeys(QObject *parent, std::function<void()> cancel, std::function<void()> done)
        : QObject(parent), m_cancel(std::move(cancel)), m_done(std::move(done))
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore();
            QMetaObject::invokeMethod(this, m_cancel, Qt::QueuedConnection);
            return true;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->isAutoRepeat() || (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        if (key->key() == Qt::Key_Escape) {
            m_cancel();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            m_done();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_cancel;
    std::function<void()> m_done;
};

std::pair<QString, QString> editorTexts(NimboPositionTarget target)
{
    switch (target) {
    case NimboPositionTarget::date: return {L("拖动日期调整位置"), L("复位日期")};
    case NimboPositionTarget::clock: return {L("拖动时钟调整位置"), L("复位时钟位置")};
    case NimboPositionTarget::text: return {L("拖动文字调整位置"), L("复位文字位置")};
    case NimboPositionTarget::player: return {L("拖动播放器调整位置"), L("复位播放器位置")};
    case NimboPositionTarget::agenda: return {L("拖动日程卡片调整位置"), L("复位日程卡片位置")};
    case NimboPositionTarget::reminders: return {L("拖动提醒事项卡片调整位置"), L("复位提醒事项卡片位置")};
    case NimboPositionTarget::battery: return {L("拖动电池指示调整位置"), L("复位电池位置")};
    }
    return {};
}

// A stored [x, y] card point; none when absent or malformed.
std::optional<QPointF> storedPoint(const UserDefaults &defaults, const QString &key)
{
    const QVariantList list = defaults.value(key).toList();
    if (list.size() != 2)
        return std::nullopt;
    bool okX = false, okY = false;
    const double x = list[0].toDouble(&okX), y = list[1].toDouble(&okY);
    if (!okX || !okY || !std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    return QPointF(x, y);
}

} // namespace

bool Nimbrella::positionEditorStripAtBottom(NimboPositionTarget target) const
{
    // Unit points grow upward: y below 0.5 is the lower half of the cover.
    const std::optional<NimboDisplayStyle> style =
        coverLook.displayStylePreview ? std::optional(coverLook.displayStylePreview->style) : std::nullopt;
    switch (target) {
    case NimboPositionTarget::text: {
        const NimboTextConfiguration text = style ? style->text : nimboText;
        return text.customPosition.y() < 0.5;
    }
    case NimboPositionTarget::clock:
    case NimboPositionTarget::date: {
        const NimboClockStyleOptions options = (style ? style->clock : nimboClock).options();
        switch (options.position) {
        case NimboClockPosition::top:
        case NimboClockPosition::topLeft:
        case NimboClockPosition::topRight: return true;
        case NimboClockPosition::custom: return options.customPosition.y() < 0.5;
        default: return false;
        }
    }
    case NimboPositionTarget::player: {
        const auto point = style && style->playerCustomPosition
            ? style->playerCustomPosition : storedPoint(defaults, QStringLiteral("nimboPlayerCustomPosition"));
        return !point || point->y() >= 0.5;
    }
    case NimboPositionTarget::agenda:
    case NimboPositionTarget::reminders: {
        std::optional<QPointF> point;
        if (style)
            point = target == NimboPositionTarget::agenda ? style->agendaCustomPosition : style->remindersCustomPosition;
        if (!point)
            point = storedPoint(defaults, QStringLiteral("nimboAgendaCustomPosition"));
        return !point || point->y() >= 0.5;
    }
    case NimboPositionTarget::battery: {
        // The battery card's custom position comes with its preferences.
        const std::optional<QPointF> point = batteryDisplayPreferences().customPosition;
        return !point || point->y() >= 0.5;
    }
    }
    return true;
}

void Nimbrella::showPositionEditorControls(RestorePanel *panel, CoverWindow *cover, const QRect &visibleFrame,
                                           NimboPositionTarget target)
{
    if (!panel || !cover || visibleFrame.isEmpty())
        return;
    // 1.
    stopPointerTracking();
    restoreButtonVisible = false;
    // 2.
    delete restoreButton();
    delete panel->findChild<QWidget *>(QStringLiteral("positionEditorStrip"), Qt::FindDirectChildrenOnly);
    const auto [hintText, resetTitle] = editorTexts(target);
    auto *strip = new PositionEditorStrip(panel);
    strip->setObjectName(QStringLiteral("positionEditorStrip"));
    auto *hint = new QLabel(hintText);
    QFont font = hint->font();
    font.setPointSizeF(13);
    font.setWeight(QFont::Medium);
    hint->setFont(font);
    QPalette palette = hint->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    hint->setPalette(palette);
    QPointer<Nimbrella> self(this);
    auto button = [](const QString &title, std::function<void()> action) {
        auto *b = new RestoreButton(title);
        b->applyStyle(false, std::nullopt);
        b->setFixedSize(b->preferredSize());
        // No rest runs under the editor: no held key can press it by accident.
        b->setFocusPolicy(Qt::TabFocus);
        QObject::connect(b, &QPushButton::clicked, b, [action] { if (action) action(); });
        return b;
    };
    // 3.
    auto *row = new QHBoxLayout(strip);
    row->setSpacing(10);
    row->setContentsMargins(14, 9, 14, 9);
    row->addWidget(hint, 0, Qt::AlignVCenter);
    row->addWidget(button(resetTitle, [self] { if (self) self->resetEditedPosition(); }));
    if (positionEditor && positionEditor->commitToDraft)
        row->addWidget(button(L("取消"), [self] { if (self) self->restoreFromPanel(); }));
    row->addWidget(button(L("完成调整"), [self] { if (self) self->finishPositionAdjustment(); }));
    cover->installEventFilter(new PositionEditorKeys(
        strip, [self] { if (self && self->positionEditor) self->restoreFromPanel(); },
        [self] { if (self && self->positionEditor) self->finishPositionAdjustment(); }));
    const QSize size = strip->sizeHint();
    strip->setGeometry(QRect(QPoint(0, 0), size));
    strip->show();
    // 4.
    const QRect &visible = visibleFrame;
    const int x = visible.center().x() + 1 - size.width() / 2;
    const int y = positionEditorStripAtBottom(target) ? visible.bottom() + 1 - 24 - size.height() : visible.top() + 24;
    // 5.
    panel->place(cover, QRect(QPoint(x, y), size));
    panel->fade(true, 0);
    panel->orderIn();
}
