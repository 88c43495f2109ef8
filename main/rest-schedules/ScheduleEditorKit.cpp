/*
 * Builds the shared frame of the schedule editor sheets from widgets the caller supplies. The
 * content view stacks a title, a scrolling field column and a button bar, and only the column
 * grows or shrinks with the sheet. Rows made by the static helper serve as fields for that column,
 * and a separate function works out how tall the sheet may be on its screen.
 */
#include "main/rest-schedules/ScheduleEditorKit.h"

#include "main/settings/SettingsAccessibility.h"
#include "main/settings/SettingsControls.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QFrame *separator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("color: palette(mid);"));
    return line;
}

} // namespace

ScheduleSettingsScrollView::ScheduleSettingsScrollView(const QList<QWidget *> &contents, int verticalInset, int rowSpacing,
                                                       QWidget *parent)
    : QScrollArea(parent), m_document(new NimboRestScheduleDocument)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    m_document->setAutoFillBackground(false);
    auto *stack = new QVBoxLayout(m_document);
    stack->setContentsMargins(22, verticalInset, 22, verticalInset);
    stack->setSpacing(rowSpacing);
    // Adding a view to the layout makes the document its parent, so the scroll view owns the
    // fields from here on.
    for (QWidget *view : contents)
        stack->addWidget(view);
    // The stretch takes up spare height, so a short list of fields stays at the top instead of
    // being spread out.
    stack->addStretch();
    // Qt expects the layout to be in place before setWidget; that is why this comes last.
    setWidget(m_document);
}

ScheduleEditorContentView::ScheduleEditorContentView(const QString &title, const QList<QWidget *> &fields, QAbstractButton *cancel,
                                                     QAbstractButton *save, QAbstractButton *preview, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerStack = new QVBoxLayout(header);
    headerStack->setContentsMargins(22, 16, 22, 16);
    auto *titleLabel = new QLabel(title, header);
    titleLabel->setWordWrap(true);
    titleLabel->setFont(settingsFont(19, QFont::DemiBold));
    headerStack->addWidget(titleLabel);
    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_fields = new ScheduleSettingsScrollView(fields, 22, 13, this);

    m_buttonBar = new QWidget(this);
    auto *bar = new QHBoxLayout(m_buttonBar);
    bar->setContentsMargins(22, 13, 22, 13);
    bar->setSpacing(8);
    // The preview button is optional. The stretch after it keeps cancel and save at the right edge
    // with or without it.
    if (preview)
        bar->addWidget(preview);
    bar->addStretch();
    bar->addWidget(cancel);
    bar->addWidget(save);
    m_buttonBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    column->addWidget(header);
    column->addWidget(separator(this));
    column->addWidget(m_fields, 1);
    column->addWidget(separator(this));
    column->addWidget(m_buttonBar);
}

// The row is returned without a parent, so the caller must place it in a layout or otherwise own
// it.
QWidget *ScheduleEditorContentView::row(const QString &label, QWidget *control)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *caption = new QLabel(label, row);
    caption->setWordWrap(true);
    caption->setFont(settingsFont(13, QFont::Medium));
    layout->addWidget(caption, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    // Only the horizontal policy is fixed; the control keeps its own vertical one.
    control->setSizePolicy(QSizePolicy::Fixed, control->sizePolicy().verticalPolicy());
    layout->addWidget(control, 0, Qt::AlignVCenter);
    SettingsAccessibility::labelControl(caption, control);
    row->setMinimumHeight(24);
    return row;
}

double ScheduleSheetStyle::height(const QWidget *window)
{
    // A missing or hidden window has no dependable position, so it gets the full 420.
    const QScreen *screen = window && window->isVisible() ? window->screen() : nullptr;
    if (!screen)
        return 420;
    const QRect visible = screen->availableGeometry();
    const int contentTop = window->mapToGlobal(QPoint(0, 0)).y();
    if (!visible.intersects(window->frameGeometry()))
        return 420;
    const int top = std::max(contentTop, visible.top());
    // QRect::bottom() is the last row inside the rectangle, hence the 1. With a free area ending
    // at 900 and content starting at 600, the result is 900 - 600 - 32 = 268; starting at 800 it
    // would be 68 and is raised to 150.
    return std::clamp(double(visible.bottom() + 1 - top - 32), 150.0, 420.0);
}
