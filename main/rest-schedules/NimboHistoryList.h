#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>

// One line of a schedule's execution history.
struct NimboHistoryEntry
{
    QUuid id;
    QDateTime date;
    QString title;
    QString detail;
    QString symbol;
    QColor color;
};

// The content of an execution-history sheet: a title, the entries newest
// last, or a message when there are none; "done" and, with entries, a
// button that asks to clear them.
class NimboHistoryList : public QWidget
{
    Q_OBJECT
public:
    NimboHistoryList(const QString &title, const QString &emptyMessage, const QList<NimboHistoryEntry> &entries,
                     std::function<void()> onClose, std::function<void()> onClear, QWidget *parent = nullptr);
    QWidget *clearButton() const { return m_clear; }
    int rowCount() const { return m_rows; }

private:
    QWidget *m_clear = nullptr;
    int m_rows = 0;
};
