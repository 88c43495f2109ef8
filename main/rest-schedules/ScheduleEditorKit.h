#pragma once

#include <QList>
#include <QScrollArea>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;

// The layout every schedule-like editor sheet shares: a bold title, a
// scrolling column of labelled fields and a button bar, with hairlines
// between them, sized to fit the screen under its window.

// The plain document view of the column and of the editors' lists.
class NimboRestScheduleDocument : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// The scrolling column of fields: each field as wide as the column.
class ScheduleSettingsScrollView : public QScrollArea
{
    Q_OBJECT
public:
    ScheduleSettingsScrollView(const QList<QWidget *> &contents, int verticalInset, int rowSpacing, QWidget *parent = nullptr);
    NimboRestScheduleDocument *document() const { return m_document; }

private:
    NimboRestScheduleDocument *m_document;
};

class ScheduleEditorContentView : public QWidget
{
    Q_OBJECT
public:
    ScheduleEditorContentView(const QString &title, const QList<QWidget *> &fields, QAbstractButton *cancel,
                              QAbstractButton *save, QAbstractButton *preview, QWidget *parent = nullptr);
    ScheduleSettingsScrollView *fieldColumn() const { return m_fields; }
    QWidget *buttonBar() const { return m_buttonBar; }

    // A label on the left and the control at its natural width on the right.
    static QWidget *row(const QString &label, QWidget *control);

private:
    ScheduleSettingsScrollView *m_fields;
    QWidget *m_buttonBar;
};

namespace ScheduleSheetStyle {
// The content height of an editor sheet of `window`: from the top of its
// content to the bottom of the screen's free area less 32, within 150...420.
double height(const QWidget *window);
} // namespace ScheduleSheetStyle
