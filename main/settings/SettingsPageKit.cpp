/*
 * Builds settings pages from nested Qt layouts: rows go into cards, cards into titled sections,
 * and installSettingsSections puts the sections into a scroll view as a new page. The builders
 * return widgets without a parent; adding them to a layout gives them one, so a result belongs to
 * whoever places it. After building, some parts stay active: the wheel filter redirects events
 * from unfocused pop-ups, detail labels cut their text again on a resize, and rows move their
 * control below the title when space runs out.
 */
#include "main/settings/SettingsPageKit.h"

#include "main/settings/FlippedSettingsPage.h"
#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsCard.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsSymbols.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The wheel over a pop-up the user has not focused scrolls the page: turning
// through the language or icon choices while scrolling past them would apply
// each one.
class PopUpWheelScrollsPage : public QObject
{
public:
    using QObject::QObject;

    // Covers the pop-ups that are on the page at the time of the call; one added later keeps the
    // normal wheel behaviour, so this has to run once the page is complete.
    static void install(QWidget *page)
    {
        // One filter serves all pages. It keeps no state of its own, and the application object
        // owns it.
        static auto *filter = new PopUpWheelScrollsPage(qApp);
        for (QComboBox *box : page->findChildren<QComboBox *>()) {
            // A wheel would otherwise focus the pop-up before it turns it.
            box->setFocusPolicy(Qt::StrongFocus);
            box->installEventFilter(filter);
        }
    }

protected:
    // Returning true ends the event here, so the pop-up does not see it; returning false lets the
    // pop-up handle it as usual. A focused pop-up therefore still turns with the wheel.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QComboBox *>(watched);
        if (event->type() != QEvent::Wheel || !box || box->hasFocus())
            return false;
        // Climbs to the nearest enclosing scroll area. Without one there is nothing to scroll, and
        // the pop-up keeps the event.
        for (QWidget *w = box->parentWidget(); w; w = w->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(w)) {
                QCoreApplication::sendEvent(area->verticalScrollBar(), event);
                return true;
            }
        return false;
    }
};

// One line, cut at its tail when the column is narrower than the text.
class TailTruncatedLabel : public QLabel
{
public:
    // m_full holds the whole text, while the text of the QLabel itself is the cut one and changes
    // with the width.
    explicit TailTruncatedLabel(const QString &text) : m_full(text)
    {
        setTextFormat(Qt::PlainText);
        setToolTip(text);
        setText(text);
        setMinimumWidth(0);
        // A plain label refuses to become narrower than its text; Ignored lifts that, which is
        // what makes cutting possible.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    // Measured on the full text, so the hint does not shrink along with the text that is shown.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_full), QLabel::sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, event->size().width()));
    }

private:
    QString m_full;
};

// A row of a title and its control, side by side; where they do not fit
// (a large desktop font in the window's width) the control goes beneath
// the title instead of pushing the page wider than the window.
class WrappingRow : public QWidget
{
public:
    // The control must also be the last item of the row's box layout: resizeEvent takes it out and
    // later appends it again at the end.
    void setControl(QWidget *control) { m_control = control; }

    // Reports the width of the wrapped form even while the row is side by side; otherwise the
    // parent would not make the row narrow enough to wrap.
    QSize minimumSizeHint() const override
    {
        const QSize line = layout()->minimumSize();
        if (!shownControl())
            return line;
        // The side-by-side line includes the control and one gap, so both are taken off. With a
        // line of 300, a gap of 8 and a control of 120, the title part is 172, and the row may
        // shrink to 172.
        const int lineWidth = m_wrapped ? line.width() : line.width() - gap() - m_control->sizeHint().width();
        return {std::max(lineWidth, m_control->sizeHint().width()), line.height()};
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The width is compared with the same threshold in either state, so a row does not flip
        // back and forth at one width: with a side-by-side width of 300 it wraps at 299 and
        // returns at 300.
        const bool wrap = shownControl() && width() < sideBySideWidth();
        if (wrap != m_wrapped) {
            m_wrapped = wrap;
            auto *line = static_cast<QBoxLayout *>(layout());
            if (wrap) {
                // The control leaves the layout but stays a child of the row. The bottom margin
                // then reserves its height plus a gap, which keeps the title line clear of it.
                line->removeWidget(m_control);
                setContentsMargins(0, 0, 0, gap() + m_control->sizeHint().height());
            } else {
                setContentsMargins(0, 0, 0, 0);
                line->addWidget(m_control, 0, Qt::AlignVCenter);
            }
            // The row's height needs have changed, so the parent layout has to ask again.
            updateGeometry();
        }
        // While wrapped, the control is in no layout, so it is placed by hand at the bottom left
        // after each resize.
        if (m_wrapped)
            m_control->setGeometry(QRect(QPoint(0, height() - m_control->sizeHint().height()), m_control->sizeHint()));
    }

private:
    // isHidden is true just for a control hidden on purpose. isVisible would also be false while
    // the window is not yet shown, and the row would then be measured without its control.
    bool shownControl() const { return m_control && !m_control->isHidden(); }
    // A layout's spacing can be -1 when the style gives no single value; that counts as no gap.
    int gap() const { return std::max(0, layout()->spacing()); }
    // When wrapped, the layout no longer counts the control, so its width and the gap are added
    // back: 172 + 8 + 120 gives the same 300 as before wrapping.
    int sideBySideWidth() const
    {
        const int line = layout()->minimumSize().width();
        return m_wrapped ? line + gap() + m_control->sizeHint().width() : line;
    }

    QWidget *m_control = nullptr;
    bool m_wrapped = false;
};

// A prominent caption uses the normal text colour at 14 in demi-bold; the other kind is a
// secondary label at 12.
QLabel *caption(const QString &title, bool prominent)
{
    auto *label = prominent ? new QLabel(title) : SettingsPageKit::secondaryLabel(title, 12);
    label->setTextFormat(Qt::PlainText);
    if (prominent)
        label->setFont(settingsFont(14, QFont::DemiBold));
    return label;
}

QWidget *verticalStack(const QList<QWidget *> &views, int spacing, QMargins margins = {})
{
    auto *stack = new QWidget;
    auto *layout = new QVBoxLayout(stack);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    for (QWidget *view : views)
        layout->addWidget(view);
    return stack;
}

// Takes up the spare width in a row and so pushes what follows it to the right edge.
QWidget *flexibleSpacer()
{
    auto *spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return spacer;
}

} // namespace

QLabel *SettingsPageKit::secondaryLabel(const QString &text, int size)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(settingsFont(size));
    // A palette role instead of a fixed colour, so the text follows a change of the desktop's
    // palette.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Replaces the page and keeps the scroll position. The sections move to the new page before the
// old one is deleted, so a section used again survives. The old page and its remaining controls
// are deleted at once; a control on it must not call this from its own click handler, and
// connectAfterClick defers such a call.
void SettingsPageKit::installSettingsSections(const QList<QWidget *> &sections, QScrollArea *scrollView)
{
    // 1. The offset the user was at.
    const int offsetX = scrollView->horizontalScrollBar()->value();
    // Read before the page is replaced, because taking the old page out can reset the scroll bars.
    const int offsetY = scrollView->verticalScrollBar()->value();

    // 2. Scrollers and background.
    scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->setFrameShape(QFrame::NoFrame);

    // 3, 4. A new page holding the column of sections.
    auto *page = new FlippedSettingsPage;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(22, 16, 22, 18);
    column->setSpacing(18);
    for (QWidget *section : sections)
        column->addWidget(section);
    // Takes the spare height when the visible area is taller than the content, so the sections
    // stay at the top.
    column->addStretch(1);

    // 5. As wide as the visible area, as tall as its content.
    delete scrollView->takeWidget();
    scrollView->setWidget(page);
    scrollView->setWidgetResizable(true);

    PopUpWheelScrollsPage::install(page);

    // 6. Lay out now, then go back to the offset, clamped to the new range.
    column->activate();
    // Set again for its effect: the scroll area sizes the page and its scroll ranges anew from the
    // layout just activated. The bars clamp the offset below, so an old offset of 900 on a page
    // that now scrolls to 600 ends at 600.
    scrollView->setWidgetResizable(true);
    scrollView->horizontalScrollBar()->setValue(offsetX);
    scrollView->verticalScrollBar()->setValue(offsetY);
}

void SettingsPageKit::installScrollableGroups(const QList<QWidget *> &groups, QScrollArea *scrollView)
{
    installSettingsSections(groups, scrollView);
}

QWidget *SettingsPageKit::settingsSection(const QString &title, QWidget *content, QWidget *trailingControl, bool prominent)
{
    QWidget *header = caption(title, prominent);
    if (trailingControl) {
        // With header and trailing control both fixed in width, the spacer between them takes the
        // rest and holds the control at the right edge.
        header->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        trailingControl->setSizePolicy(QSizePolicy::Fixed, trailingControl->sizePolicy().verticalPolicy());
        auto *line = new QWidget;
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(header);
        layout->addWidget(flexibleSpacer());
        layout->addWidget(trailingControl);
        header = line;
    }
    return verticalStack({header, content}, 7);
}

QWidget *SettingsPageKit::settingSection(const QString &title, QWidget *content)
{
    return verticalStack({caption(title, false), content}, 7);
}

SettingsCard *SettingsPageKit::card(const QList<QWidget *> &rows, int rowSpacing, bool nested)
{
    auto *card = new SettingsCard;
    // A nested card gets its own surface colour, to stand out from the card around it.
    card->setSurfaceColor(nested ? SettingsPalette::nestedGroup() : SettingsPalette::group());
    card->stack()->setSpacing(rowSpacing);
    card->stack()->setContentsMargins(14, 13, 14, 13);
    card->setCornerRadius(9);
    for (QWidget *row : rows)
        card->stack()->addWidget(row);
    return card;
}

QWidget *SettingsPageKit::group(const QString &title, const QList<QWidget *> &rows, int rowSpacing, bool nested)
{
    return verticalStack({caption(title, false), card(rows, rowSpacing, nested)}, 7);
}

QWidget *SettingsPageKit::settingsGroup(const QString &title, const QList<QWidget *> &rows, int rowSpacing, bool nested,
                                        bool prominent)
{
    return settingsSection(title, card(rows, rowSpacing, nested), nullptr, prominent);
}

// Several cards under one title, 8 apart; the rows within a card are 12 apart.
QWidget *SettingsPageKit::settingsGroup(const QString &title, const QList<QList<QWidget *>> &cards, bool prominent)
{
    QList<QWidget *> built;
    for (const QList<QWidget *> &rows : cards)
        built << card(rows, 12, false);
    return settingsSection(title, verticalStack(built, 8), nullptr, prominent);
}

QWidget *SettingsPageKit::hStack(const QList<QWidget *> &views, int spacing)
{
    auto *stack = new QWidget;
    auto *layout = new QHBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *view : views)
        layout->addWidget(view, 0, Qt::AlignVCenter);
    return stack;
}

// The caller has to give the row a box layout before it is measured or shown, as WrappingRow uses
// its layout without a check, and has to add the control to it last. A null control makes a row
// that does not wrap.
QWidget *SettingsPageKit::wrappingRow(QWidget *control)
{
    auto *row = new WrappingRow;
    row->setControl(control);
    return row;
}

QWidget *SettingsPageKit::row(const QString &title, QWidget *control, const std::optional<QIcon> &icon,
                              const std::optional<QString> &detail)
{
    QWidget *row = wrappingRow(control);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *titleLabel = new QLabel(title);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(settingsFont(13));
    // The title keeps its full width; when room is short the control moves below it instead.
    titleLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    if (control) {
        // A fixed policy makes the control's minimum width equal its size hint, which is the
        // amount WrappingRow subtracts and adds back.
        control->setSizePolicy(QSizePolicy::Fixed, control->sizePolicy().verticalPolicy());
        SettingsAccessibility::labelControl(titleLabel, control);
    }

    if (icon)
        layout->addWidget(settingsRowIcon(icon, title));
    if (detail) {
        auto *detailLabel = new TailTruncatedLabel(*detail);
        detailLabel->setFont(settingsFont(11));
        detailLabel->setForegroundRole(QPalette::PlaceholderText);
        auto *text = verticalStack({titleLabel, detailLabel}, 2);
        text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The text column takes the spare width, so the detail is cut no earlier than needed.
        layout->addWidget(text, 1);
    } else {
        layout->addWidget(titleLabel);
    }
    // Without a detail the spacer stretches instead, since the title is fixed. With one it gets no
    // stretch and leaves the width to the text.
    layout->addWidget(flexibleSpacer(), detail ? 0 : 1);
    if (control)
        layout->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

// Word wrap has to be switched on before this call: the width limit and the size policy below
// apply to wrapping labels alone.
void SettingsPageKit::configureHint(QLabel *label)
{
    label->setFont(settingsFont(12));
    label->setForegroundRole(QPalette::PlaceholderText);
    if (label->wordWrap()) {
        label->setMaximumWidth(520);
        // Keep the label's height-for-width: without it a row gives the
        // label the height of its size hint (measured at a guessed width),
        // which leaves gaps around the text or cuts its last line.
        QSizePolicy policy = label->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Preferred);
        label->setSizePolicy(policy);
    }
}

QLabel *SettingsPageKit::wrappingHint(const QString &text)
{
    auto *hint = new QLabel(text);
    hint->setWordWrap(true);
    configureHint(hint);
    // Lifts the limit of 520 that configureHint has just set, so this hint may use the full width
    // of its column. The order of the two calls matters.
    hint->setMaximumWidth(QWIDGETSIZE_MAX);
    return hint;
}

// Puts a line between neighbours, with none before the first row or after the last: three rows
// give five widgets, one row gives itself, and an empty list stays empty.
QList<QWidget *> SettingsPageKit::separatedSettingsRows(const QList<QWidget *> &rows)
{
    QList<QWidget *> result;
    for (QWidget *row : rows) {
        if (!result.isEmpty()) {
            auto *separator = new QFrame;
            separator->setFrameShape(QFrame::HLine);
            separator->setFrameShadow(QFrame::Plain);
            separator->setForegroundRole(QPalette::Mid);
            result << separator;
        }
        result << row;
    }
    return result;
}

void SettingsPageKit::styleShortcutAction(QToolButton *button, const std::optional<QString> &symbol)
{
    const QIcon image = symbol ? SettingsSymbols::icon(*symbol) : QIcon();
    // A symbol that yields no icon is treated like a missing one: the button falls back to its
    // text, so it is not left blank.
    if (!image.isNull()) {
        button->setIcon(image);
        button->setIconSize(QSize(13, 13));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    } else {
        // Clears an icon from an earlier call, so a button can be styled again.
        button->setIcon(QIcon());
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setFont(settingsFont(11));
    }
    button->setAutoRaise(true);
    button->setForegroundRole(QPalette::PlaceholderText);
    button->setFixedSize(28, 26);
}

QWidget *SettingsPageKit::configurationListRow(const QList<QLabel *> &labels, const QList<QWidget *> &controls)
{
    QList<QWidget *> labelViews;
    for (QLabel *label : labels) {
        label->setWordWrap(false);
        // The labels may become narrower than their text, so a long name gives way and does not
        // push the controls out of the row.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        labelViews << label;
    }
    QWidget *column = verticalStack(labelViews, 3);
    column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    auto *cluster = new QWidget;
    auto *clusterLayout = new QHBoxLayout(cluster);
    clusterLayout->setContentsMargins(0, 0, 0, 0);
    clusterLayout->setSpacing(8);
    for (QWidget *control : controls)
        clusterLayout->addWidget(control, 0, Qt::AlignVCenter);
    // The controls keep their full width; the label column has the row's only stretch and takes
    // what remains.
    cluster->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(column, 1);
    layout->addWidget(flexibleSpacer(), 0);
    layout->addWidget(cluster, 0, Qt::AlignVCenter);
    return row;
}

// The button's bar lies outside the scroll area, so the button stays in view while the page
// scrolls. Its side margins of 22 match those of the page's column.
QWidget *SettingsPageKit::pageWithPreview(QScrollArea *page, QAbstractButton *button)
{
    auto *container = new QWidget;
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget;
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(22, 10, 22, 10);
    barLayout->addWidget(flexibleSpacer(), 1);
    button->setSizePolicy(QSizePolicy::Fixed, button->sizePolicy().verticalPolicy());
    barLayout->addWidget(button, 0, Qt::AlignVCenter);

    // The page has the only stretch, so extra height goes to it and the bar keeps its own.
    layout->addWidget(page, 1);
    layout->addWidget(bar, 0);
    return container;
}
