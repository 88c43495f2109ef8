#pragma once

#include "main/notices/FloatingNoticeCard.h"
#include "main/notices/NoticeStyle.h"

#include <QPointer>

class AdvanceNoticeViewModel;
class NoticeActionButton;

// The countdown card of an upcoming system action: a ring that empties as
// the moment comes, the action's title, and the delay, skip and close
// buttons, which call the model's callbacks.
class AdvanceNoticeView : public FloatingNoticeCard
{
    Q_OBJECT
public:
    // How the three buttons are arranged: one row, the two delays above
    // skip, or a column.
    enum class Arrangement { row, delaysAboveSkip, column };

    AdvanceNoticeView(AdvanceNoticeViewModel *model, double width, const NoticeCardContext &context,
                      QWidget *parent = nullptr);

    AdvanceNoticeViewModel *model() const { return m_model; }
    Arrangement arrangement() const { return m_arrangement; }
    NoticeActionButton *delay15() const { return m_delay15; }
    NoticeActionButton *delay30() const { return m_delay30; }
    NoticeActionButton *skip() const { return m_skip; }
    // "1:36": minutes and seconds left.
    static QString timeText(int seconds);
    QString shownTime() const;

private:
    QPointer<AdvanceNoticeViewModel> m_model;
    QWidget *m_ring = nullptr;
    NoticeActionButton *m_delay15 = nullptr;
    NoticeActionButton *m_delay30 = nullptr;
    NoticeActionButton *m_skip = nullptr;
    Arrangement m_arrangement = Arrangement::row;
};
