#pragma once

#include "main/rest/NimboRestHistory.h"
#include "main/settings/NimboHistoryList.h"

#include <QObject>
#include <QPointer>

#include <functional>

class Clock;
class NimboHistoryList;

// The rest and wake history window: the log newest first, and clearing it
// after a confirmation.
class NimboRestHistoryWindow : public QObject
{
    Q_OBJECT
public:
    // The title of a scheduled-rest skip reason given its raw value; none
    // for anything else.
    using SkipReasonTitle = std::function<std::optional<QString>(const QString &raw)>;

    NimboRestHistoryWindow(NimboRestHistory &history, Clock &clock, SkipReasonTitle skipReasonTitle,
                           QObject *parent = nullptr);
    ~NimboRestHistoryWindow() override;

    QWidget *window() const { return m_window; }
    NimboHistoryList *list() const { return m_list; }
    NimboRestHistory &history() const { return m_history; }

    // Prunes the log and shows it again.
    void reload();

    static NimboHistoryEntry row(const NimboRestHistory::Entry &entry, const QDateTime &now,
                                 const SkipReasonTitle &skipReasonTitle);
    // The rest power status titles, by interruption reason.
    static QString powerReasonText(const std::optional<QString> &detail);

private:
    void confirmClear();

    NimboRestHistory &m_history;
    Clock &m_clock;
    SkipReasonTitle m_skipReasonTitle;
    QPointer<QWidget> m_window;
    QPointer<NimboHistoryList> m_list;
};
