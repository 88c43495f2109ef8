#include "main/settings/NimboHistoryList.h"

#include "main/settings/SettingsPalette.h"
#include "main/settings/SettingsSymbols.h"
#include "main/shell/Localization.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QColor tintColor(NimboHistoryEntry::Tint tint, const QWidget *widget)
{
    const bool dark = SettingsPalette::isDark(widget);
    switch (tint) {
    case NimboHistoryEntry::Tint::indigo:
        return dark ? QColor(0x5E, 0x5C, 0xE6) : QColor(0x58, 0x56, 0xD6);
    case NimboHistoryEntry::Tint::teal:
        return dark ? QColor(0x40, 0xC8, 0xE0) : QColor(0x30, 0xB0, 0xC7);
    case NimboHistoryEntry::Tint::green:
        return dark ? QColor(0x30, 0xD1, 0x58) : QColor(0x34, 0xC7, 0x59);
    case NimboHistoryEntry::Tint::blue:
        return dark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF);
    case NimboHistoryEntry::Tint::red:
        return dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
    case NimboHistoryEntry::Tint::orange:
        return SettingsPalette::orange().resolved(dark);
    case NimboHistoryEntry::Tint::secondary:
        break;
    }
    return SettingsPalette::secondaryLabel(widget);
}

using SettingsSymbols::tinted;

QLabel *label(const QString &text, qreal pointSize, bool bold, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    l->setFont(f);
    l->setTextFormat(Qt::PlainText);
    return l;
}

void secondary(QLabel *l)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, SettingsPalette::secondaryLabel(l));
    l->setPalette(p);
}

} // namespace

QString NimboHistoryEntry::relativeLabel(const QDateTime &date, const QDateTime &now)
{
    const QDateTime local = date.toLocalTime();
    const QDate today = now.toLocalTime().date();
    const QString time = local.toString(QStringLiteral("HH:mm"));
    if (local.date() == today)
        return L("今天 %@", time);
    if (local.date() == today.addDays(-1))
        return L("昨天") + QLatin1Char(' ') + time;
    return local.toString(QStringLiteral("yyyy/MM/dd  HH:mm"));
}

NimboHistoryList::NimboHistoryList(Content content, const QDateTime &now, QWidget *parent)
    : QWidget(parent), m_content(std::move(content))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(4);
    layout->addWidget(label(m_content.title, 17, true, this));
    if (m_content.subtitle) {
        QLabel *subtitle = label(*m_content.subtitle, 11, false, this);
        secondary(subtitle);
        layout->addWidget(subtitle);
    }
    layout->addSpacing(10);

    if (m_content.rows.isEmpty()) {
        auto *empty = new QWidget(this);
        auto *column = new QVBoxLayout(empty);
        column->addStretch();
        auto *symbol = new QLabel(empty);
        symbol->setAlignment(Qt::AlignCenter);
        symbol->setPixmap(tinted(QStringLiteral("clock.arrow.circlepath"), SettingsPalette::secondaryLabel(this), 28,
                                 devicePixelRatioF()));
        column->addWidget(symbol);
        m_empty = label(m_content.emptyMessage, 13, false, empty);
        m_empty->setAlignment(Qt::AlignCenter);
        secondary(m_empty);
        column->addWidget(m_empty);
        column->addStretch();
        layout->addWidget(empty, 1);
    } else {
        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *list = new QWidget(scroll);
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (qsizetype i = 0; i < m_content.rows.size(); ++i) {
            if (i > 0) {
                auto *line = new QFrame(list);
                line->setFrameShape(QFrame::HLine);
                line->setFixedHeight(1);
                line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(SettingsPalette::separator(this).name(QColor::HexArgb)));
                rows->addWidget(line);
            }
            rows->addWidget(makeRow(m_content.rows.at(i), now));
        }
        rows->addStretch();
        scroll->setWidget(list);
        layout->addWidget(scroll, 1);
    }

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 10, 0, 0);
    if (!m_content.rows.isEmpty()) {
        m_clear = new QPushButton(L("清除记录…"), this);
        m_clear->setAutoDefault(false);
        connect(m_clear, &QPushButton::clicked, this, [this] {
            if (m_content.onClear)
                m_content.onClear();
        });
        buttons->addWidget(m_clear);
    }
    buttons->addStretch();
    m_close = new QPushButton(L("关闭"), this);
    m_close->setDefault(true);
    m_close->setAutoDefault(true);
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_content.onClose)
            m_content.onClose();
    });
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
}

QWidget *NimboHistoryList::makeRow(const NimboHistoryEntry &entry, const QDateTime &now)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    const int vertical = m_content.inlineDetails ? 6 : 10;
    line->setContentsMargins(4, vertical, 4, vertical);
    line->setSpacing(10);

    auto *symbol = new QLabel(row);
    symbol->setFixedSize(22, 22);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(tinted(entry.symbol, tintColor(entry.tint, this), 18, devicePixelRatioF()));
    line->addWidget(symbol, 0, m_content.inlineDetails ? Qt::AlignVCenter : Qt::AlignTop);

    auto *text = new QVBoxLayout;
    text->setSpacing(m_content.inlineDetails ? 0 : 2);
    QLabel *title = label(entry.title, 13, false, row);
    title->setWordWrap(true);
    text->addWidget(title);
    for (const QString &detail : entry.details) {
        QLabel *d = label(detail, 11, false, row);
        d->setWordWrap(true);
        secondary(d);
        text->addWidget(d);
    }
    line->addLayout(text, 1);

    const QString when = NimboHistoryEntry::relativeLabel(entry.date, now);
    QLabel *date = label(when, 11, false, row);
    secondary(date);
    date->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(date, 0, m_content.inlineDetails ? Qt::AlignVCenter : Qt::AlignTop);

    m_rowTexts.append(QStringList{entry.title} + entry.details + QStringList{when});
    return row;
}

QList<QStringList> NimboHistoryList::rowTexts() const { return m_rowTexts; }

bool NimboHistoryList::showsEmptyMessage() const { return m_empty != nullptr; }
