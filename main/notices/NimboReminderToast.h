#pragma once

#include "main/notices/NoticeScrollView.h"
#include "main/reminders/HealthReminder.h"
#include "main/styles/OverlayEnumerations.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class NimboOverlayCardPanel;
class QVariantAnimation;
class QWidget;

// The stack of reminder cards in a corner of one covered display, in an
// overlay panel above the cover: as many whole cards as fit the corner's free
// region, the rest collapsed into stacked edges with a pill that counts them,
// or, expanded, every card in a scrolling list. It keeps the person's reading
// position across redraws and fades in and out. Main thread only.
class NimboReminderToast : public QObject
{
    Q_OBJECT
public:
    // One card's content and actions.
    struct Item
    {
        HealthReminder reminder;
        int snoozeMinutes = 9;
        // A neutral bell card instead of the reminder's own texts.
        bool hidesDetails = false;
        std::function<void()> onDismiss;
        std::function<void(int)> onSnooze;
        std::function<void()> onSkip;
    };
    // Where the stack goes: the display's visible frame, the rectangles to
    // avoid (screen coordinates) and the corner.
    struct Positioning
    {
        QRect visibleFrame;
        QList<QRect> areas;
        NimboRestReminderPosition corner = NimboRestReminderPosition::topRight;
    };
    // The first visible card and how far its top lies below the visible top.
    struct ReadingPosition
    {
        QUuid id;
        double offset = 0;
    };

    explicit NimboReminderToast(QObject *parent = nullptr);
    ~NimboReminderToast() override;

    NimboOverlayCardPanel *panel() const;
    QUuid presentation;
    QList<Item> items;
    bool expanded = false;
    std::optional<Positioning> positioning;

    // Lays the stack out for the items and the positioning; shows nothing.
    void render(const std::optional<ReadingPosition> &preserving = std::nullopt);
    std::optional<ReadingPosition> readingPosition() const;
    // The reminder of the front-most card that is wholly visible.
    std::optional<HealthReminder> reminder() const;
    // Empties the stack and hides the panel, fading out when `animated`.
    void dismiss(bool animated);
    // Fades the panel, at once when motion is reduced; the completion runs either way.
    void animate(double alpha, double seconds, std::function<void()> completion = nullptr);

    // How many leading cards of these heights fit into `available`, leaving
    // room for the collapsed edges of the rest.
    static int fullCardCount(const QList<int> &heights, double available);
    // One card `width` wide, its height its fitting height.
    static QWidget *makeCard(const Item &item, int width);

    // What the last layout showed.
    const QHash<QUuid, QRect> &cardFrames() const { return m_cardFrames; }
    NoticeScrollView *scrollView() const { return m_scroll; }
    int hiddenCount() const { return m_hidden; }
    int edgeLayers() const { return m_edgeLayers; }
    QString pillText() const { return m_pillText; }

private:
    QWidget *makeFooter(int width, int footerHeight, int edgeHeight, int layers, bool bottom, int y);

    std::unique_ptr<NimboOverlayCardPanel> m_panel;
    QPointer<NoticeScrollView> m_scroll;
    QHash<QUuid, QRect> m_cardFrames;
    QList<QUuid> m_cardOrder;
    QPointer<QVariantAnimation> m_fade;
    int m_hidden = 0;
    int m_edgeLayers = 0;
    QString m_pillText;
};
