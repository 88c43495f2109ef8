// Check: an agenda card expanded into its scrolling list keeps the first
// rows where the collapsed card showed them, to the exact frame.
#include "main/cards/NimboAgendaView.h"

#include "platform/CalendarMath.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QLabel>
#include <QLayout>

#include <memory>

namespace {

// The frame of the label showing exactly `title`, in the card's coordinates
// (from its top edge, which stays put while the card grows); depth first, a
// widget before its children.
std::optional<QRect> titleFrame(const QString &title, const QWidget *view, const QWidget *card)
{
    if (const auto *label = qobject_cast<const QLabel *>(view); label && label->text() == title)
        return QRect(view->mapTo(card, QPoint(0, 0)), view->size());
    for (const QObject *child : view->children())
        if (const auto *widget = qobject_cast<const QWidget *>(child))
            if (auto found = titleFrame(title, widget, card))
                return found;
    return std::nullopt;
}

} // namespace

bool NimboAgendaView::previewExpansionPreservesRows()
{
    // Three rows a day over fifty days, from 2028-11-20 04:26:40 UTC.
    QList<NimboAgendaRow> rows;
    for (int b = 0; b < 150; ++b) {
        NimboAgendaRow row;
        row.id = QString::number(b);
        row.title = QStringLiteral("Item ") + QString::number(b);
        row.date = 880000000.0 + double(b / 3) * 86400;
        row.isAllDay = b % 2 == 0;
        row.sourceTitle = b % 3 == 0 ? QString() : QStringLiteral("List");
        rows << row;
    }
    const int measured = std::min<int>(kMaxRows, int(rows.size()));
    const double now = Clock::referenceSeconds(QDateTime::currentDateTimeUtc());
    const CalendarMath calendar;
    // Never on screen: laid out as a shown window would be.
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(320, 400);

    auto frames = [&](NimboAgendaKind kind, bool expanded) {
        auto card = std::make_unique<NimboAgendaView>(kind, rows, false, 320, 400, expanded, [] {}, now, calendar, &window);
        window.resize(card->size());
        window.show();
        card->show();
        card->layout()->activate();
        for (QLayout *layout : card->findChildren<QLayout *>())
            layout->activate();
        QList<QRect> found;
        for (int i = 0; i < measured; ++i)
            if (auto frame = titleFrame(rows.at(i).title, card.get(), card.get()))
                found << *frame;
        return found;
    };
    for (NimboAgendaKind kind : {NimboAgendaKind::events, NimboAgendaKind::reminders}) {
        const QList<QRect> collapsed = frames(kind, false);
        const QList<QRect> expanded = frames(kind, true);
        if (collapsed.size() != measured || collapsed != expanded)
            return false;
    }
    return true;
}
