#pragma once

#include "main/notices/NimboReminderResponse.h"
#include "main/notices/NoticeStyle.h"
#include "main/notices/SystemNotice.h"
#include "main/reminders/HealthReminder.h"

#include <QPointer>
#include "main/notices/NoticeScrollView.h"
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ReminderNoticeView;
class SpokenNotice;

// The whole content of the floating notice panel: countdown cards of
// upcoming system actions, then reminder cards, either collapsed (the front
// cards that fit, then a button counting the rest above fanned edges) or
// expanded (every row in a scrolling list). It also decides which reminder is
// in front: its confirm button answers Return, and the host is told.
class ReminderNoticeStack : public QWidget
{
    Q_OBJECT
public:
    struct DateEditor
    {
        QUuid id;
        double initialDate = 0;
        bool operator==(const DateEditor &) const = default;
    };

    // What the host hands over on every redraw.
    struct Model
    {
        QList<SystemNotice> countdowns;
        QList<HealthReminder> reminders;
        double width = 320;
        double heightLimit = 400;
        double messageHeight = 160;
        bool showsOutline = true;
        bool isPreview = false;
        int snoozeMinutes = 0;
        bool allowsDateChange = false;
        std::optional<DateEditor> dateEditor;
        bool expanded = false;
        std::function<void()> onExpand;
        std::function<void(std::optional<QUuid>)> onForegroundChange;
        std::function<void(const QUuid &, const NimboReminderResponse &)> onResponse;
    };

    // The arrangement shown.
    enum class Arrangement { empty, allRows, frontRows, scrollingFront, expandedPinned, expanded };

    explicit ReminderNoticeStack(const NoticeCardContext &context, QWidget *parent = nullptr);
    ~ReminderNoticeStack() override;

    // Rebuilds the rows; the foreground and the scroll position are kept.
    void setModel(Model model, const NoticeCardContext &context);
    const Model &model() const { return m_model; }

    Arrangement arrangement() const { return m_arrangement; }
    int visibleRowCount() const { return m_visibleRows; }
    int hiddenRowCount() const { return m_hiddenRows; }
    int fanEdgeCount() const { return m_fanEdges; }
    QString disclosureTitle() const { return m_disclosureTitle; }
    std::optional<QUuid> foregroundReminder() const { return m_foreground; }
    std::optional<ReminderNoticeID> scrollAnchor() const { return m_scrollAnchor; }
    QList<ReminderNoticeView *> reminderCards() const;
    NoticeScrollView *scrollArea() const { return m_scroll; }
    // The height the stack asks for at its width.
    int idealHeight() const { return m_height; }
    // Heights of every row, as measured for the collapsed arrangements.
    QList<int> rowHeights() const { return m_rowHeights; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return m_height; }
    QSize sizeHint() const override { return QSize(int(m_model.width), m_height); }

    // Height of the disclosure button, with or without its fanned edges.
    static int disclosureHeight(int hidden, bool showsEdges);

private:
    QWidget *rowWidget(int index, const NoticeCardContext &context);
    int rowHeight(QWidget *row) const;
    QWidget *disclosure(int hidden, bool showsEdges);
    void buildCollapsed(const NoticeCardContext &context);
    void buildExpanded(const NoticeCardContext &context);
    void reportForeground(std::optional<QUuid> id);
    void applyForeground();
    void expandedScrolled();
    int total() const { return int(m_model.countdowns.size() + m_model.reminders.size()); }

    void announceNewReminders(const QList<HealthReminder> &before);

    Model m_model;
    bool m_hasModel = false;
    std::unique_ptr<SpokenNotice> m_announcer;
    QPointer<QWidget> m_content;
    QPointer<NoticeScrollView> m_scroll;
    QList<QPair<ReminderNoticeID, QPointer<QWidget>>> m_listRows;
    std::optional<QUuid> m_foreground;
    std::optional<ReminderNoticeID> m_scrollAnchor;
    bool m_restoringScroll = false;
    std::optional<QList<QUuid>> m_visibleSet;
    Arrangement m_arrangement = Arrangement::empty;
    int m_visibleRows = 0;
    int m_hiddenRows = 0;
    int m_fanEdges = 0;
    QString m_disclosureTitle;
    int m_height = 0;
    QList<int> m_rowHeights;
};
