/*
 * Builds the whole history sheet once, in the constructor: a heading, scrolling rows and a button
 * bar. The entries are read there and not kept, so showing a changed history takes a new widget.
 * The buttons alter nothing here themselves; a click goes on to the callback the caller passed.
 */
#include "main/rest-schedules/NimboHistoryList.h"

#include "main/rest-schedules/NimboDateTimeFormat.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsSymbols.h"
#include "main/shell/Localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

NimboHistoryList::NimboHistoryList(const QString &title, const QString &emptyMessage, const QList<NimboHistoryEntry> &entries,
                                   std::function<void()> onClose, std::function<void()> onClear, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 16, 22, 13);
    column->setSpacing(10);
    auto *heading = new QLabel(title, this);
    heading->setFont(settingsFont(19, QFont::DemiBold));
    column->addWidget(heading);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget below gives it to the scroll area, which then owns
    // it.
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    if (entries.isEmpty()) {
        auto *empty = new QLabel(emptyMessage, list);
        empty->setFont(settingsFont(13));
        empty->setForegroundRole(QPalette::PlaceholderText);
        empty->setAlignment(Qt::AlignCenter);
        rows->addWidget(empty);
    }
    for (const NimboHistoryEntry &entry : entries) {
        auto *row = new QWidget(list);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto *icon = new QLabel(row);
        // Drawn for the screen's pixel ratio, so at a ratio of 2 the 18 × 18 icon is rendered up
        // to 36 × 36 pixels and stays sharp.
        icon->setPixmap(SettingsSymbols::icon(entry.symbol).pixmap(QSize(18, 18), devicePixelRatioF()));
        icon->setFixedSize(20, 20);
        line->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new QLabel(entry.title, row);
        name->setFont(settingsFont(13, QFont::Medium));
        auto *detail = new QLabel(entry.detail, row);
        detail->setFont(settingsFont(12));
        // Qt style sheets read eight hex digits as #AARRGGBB, which is the HexArgb order, so the
        // entry's alpha is kept.
        detail->setStyleSheet(QStringLiteral("color: %1;").arg(entry.color.name(QColor::HexArgb)));
        texts->addWidget(name);
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        auto *date = new QLabel(NimboDateTimeFormat::formatted(entry.date, QStringLiteral("yyyy/MM/dd  HH:mm"),
                                                               QTimeZone::systemTimeZone()), row);
        date->setFont(settingsFont(12));
        date->setForegroundRole(QPalette::PlaceholderText);
        line->addWidget(date, 0, Qt::AlignTop);
        rows->addWidget(row);
        // Counts entries alone: the message of an empty list is no row, and rowCount() is then 0.
        ++m_rows;
    }
    // Takes up the spare height, so a few rows stay together at the top.
    rows->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    auto *bar = new QHBoxLayout;
    auto *clear = new QPushButton(L("清除记录…"), this);
    // Push buttons in a QDialog are auto-default unless told otherwise; this keeps Enter from
    // asking to clear.
    clear->setAutoDefault(false);
    clear->setVisible(!entries.isEmpty());
    m_clear = clear;
    connect(clear, &QPushButton::clicked, this, [onClear] { if (onClear) onClear(); });
    auto *done = new QPushButton(L("完成"), this);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, [onClose] { if (onClose) onClose(); });
    bar->addWidget(clear);
    bar->addStretch();
    bar->addWidget(done);
    column->addLayout(bar);
}
