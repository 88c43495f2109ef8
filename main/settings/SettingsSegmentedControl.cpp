/*
 * Builds a row of checkable tool buttons whose ids in a button group are their positions, and
 * answers selection queries through that group. The group enforces the select-one rule and reports
 * clicks, which are passed on as segmentClicked. The buttons share one proxy style that swaps
 * palette roles in a copy of the style option before the base style draws, then adds a focus ring
 * on top. showSelection() gives that look to buttons outside the control as well.
 */
#include "main/settings/SettingsSegmentedControl.h"

#include "main/settings/FocusRing.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionButton>
#include <QToolButton>

#include <algorithm>

namespace {

// The application's style, but a button that is on is drawn with the
// highlight as its face and the highlighted text as its label.
class SelectedSegmentStyle : public QProxyStyle
{
public:
    // The base is made anew from a style name, because a proxy takes ownership of a style object
    // passed to it and the application's own must not be taken over.
    explicit SelectedSegmentStyle(const QString &base) : QProxyStyle(base) {}

    // QWidget::setStyle() does not take ownership, so the application owns this one instance for
    // all segments. The guarded pointer clears when it is deleted, and the next call makes a new
    // one.
    static SelectedSegmentStyle *shared()
    {
        static QPointer<SelectedSegmentStyle> style;
        if (!style) {
            style = new SelectedSegmentStyle(QApplication::style()->name());
            style->setParent(qApp);
        }
        return style;
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option); button && button->state & State_On) {
            // The option belongs to the caller and is const, so the colours are changed in a copy.
            // A base style may call back here for the parts of a button; highlighting twice does
            // no harm, as the Highlight roles themselves stay as they were.
            QStyleOptionButton selected = *button;
            highlight(selected);
            QProxyStyle::drawControl(element, &selected, painter, widget);
        } else {
            QProxyStyle::drawControl(element, option, painter, widget);
        }
        // Only for the whole push button, not for its bevel or label drawn separately, and last,
        // so that nothing of the button covers the ring.
        if (element == CE_PushButton)
            drawFocusRing(*option, painter);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        if (const auto *tool = qstyleoption_cast<const QStyleOptionToolButton *>(option); tool && tool->state & State_On) {
            QStyleOptionToolButton selected = *tool;
            highlight(selected);
            QProxyStyle::drawComplexControl(control, &selected, painter, widget);
        } else {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
        }
        if (control == CC_ToolButton)
            drawFocusRing(*option, painter);
    }

private:
    // The style's own focus frame is drawn in the highlight, which is the
    // fill of a segment that is on: there it cannot be seen. A ring inside
    // the segment in its label's colour stands out from the fill either way,
    // or in black or white where a palette gives the label too little.
    static void drawFocusRing(const QStyleOption &option, QPainter *painter)
    {
        // Focus alone is not enough: the ring shows only when the keyboard moved the focus.
        if (!(option.state & State_HasFocus) || !(option.state & State_KeyboardFocusChange))
            return;
        // These are the roles of the unchanged option, so a segment that is on has to be looked up
        // under Highlight, not Button.
        const bool on = option.state & State_On;
        const QColor fill = option.palette.color(on ? QPalette::Highlight : QPalette::Button);
        const QColor label = option.palette.color(on ? QPalette::HighlightedText : QPalette::ButtonText);
        FocusRing::draw(*painter, option.rect, FocusRing::colourOn(fill, label));
    }

    static void highlight(QStyleOption &option)
    {
        option.palette.setBrush(QPalette::Button, option.palette.brush(QPalette::Highlight));
        option.palette.setBrush(QPalette::ButtonText, option.palette.brush(QPalette::HighlightedText));
    }
};

} // namespace

SettingsSegmentedControl::SettingsSegmentedControl(const QStringList &titles, Tracking tracking, QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    m_group->setExclusive(tracking == Tracking::selectOne);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < titles.size(); ++i) {
        auto *segment = new QToolButton;
        segment->setText(titles.at(i));
        segment->setAccessibleName(titles.at(i));
        segment->setCheckable(true);
        segment->setAutoRaise(false);
        segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
        showSelection(segment);
        layout->addWidget(segment);
        // The id is the position, starting at 0. The index lookups and the loop in
        // selectedSegment() depend on ids without gaps.
        m_group->addButton(segment, i);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // idClicked comes from clicks and not from setChecked(), which keeps the setters silent.
    connect(m_group, &QButtonGroup::idClicked, this, &SettingsSegmentedControl::segmentClicked);
}

int SettingsSegmentedControl::segmentCount() const { return int(m_group->buttons().size()); }

// Where several segments may be on, this gives the lowest: with 1 and 2 on, it returns 1.
int SettingsSegmentedControl::selectedSegment() const
{
    for (int i = 0; i < segmentCount(); ++i)
        if (m_group->button(i)->isChecked())
            return i;
    return -1;
}

void SettingsSegmentedControl::setSelectedSegment(int index)
{
    // In select-one the group switches the previous segment off; in select-any the others keep
    // their state.
    if (QAbstractButton *button = m_group->button(index)) {
        button->setChecked(true);
        return;
    }
    // No valid segment: none chosen.
    const bool exclusive = m_group->exclusive();
    // An exclusive group refuses to uncheck its chosen button, so exclusivity is lifted while all
    // are cleared and then restored. An index of -1, or 3 with three segments, ends up here.
    m_group->setExclusive(false);
    for (QAbstractButton *button : m_group->buttons())
        button->setChecked(false);
    m_group->setExclusive(exclusive);
}

bool SettingsSegmentedControl::isSelected(int index) const
{
    const QAbstractButton *button = m_group->button(index);
    return button && button->isChecked();
}

// An unknown index is ignored, unlike in setSelectedSegment(), where it clears the choice. In
// select-one, switching off the chosen segment has no effect, since the group holds on to it.
void SettingsSegmentedControl::setSelected(bool selected, int index)
{
    if (QAbstractButton *button = m_group->button(index))
        button->setChecked(selected);
}

// Null for an index without a segment; the button remains owned by this control.
QAbstractButton *SettingsSegmentedControl::segment(int index) const { return m_group->button(index); }

void SettingsSegmentedControl::showSelection(QAbstractButton *segment) { segment->setStyle(SelectedSegmentStyle::shared()); }
