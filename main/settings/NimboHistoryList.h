#pragma once

#include <QDateTime>
#include <QPixmap>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

// One row of a history list: when, what, and a tinted symbol.
struct NimboHistoryEntry
{
    enum class Tint { indigo, teal, secondary, green, blue, red, orange };

    QUuid id = QUuid::createUuid();
    QDateTime date;
    QString title;
    QStringList details;
    QString symbol;
    Tint tint = Tint::secondary;

    // "今天 HH:mm", "昨天 HH:mm" or "yyyy/MM/dd  HH:mm", in the local time zone.
    static QString relativeLabel(const QDateTime &date, const QDateTime &now);
};

// A one-line history row: symbol, "title · details" cut to the width (the
// whole text as its tooltip), and the date; one element for accessibility.
class NimboHistoryInlineRow : public QWidget
{
    Q_OBJECT
public:
    // `symbol` makes the row's symbol in the colours of its palette as it is drawn.
    NimboHistoryInlineRow(const NimboHistoryEntry &entry, const QString &when,
                          std::function<QPixmap(const QWidget *)> symbol, QWidget *parent = nullptr);

    static inline const QString kSeparator = QStringLiteral(" \u00b7 ");
    // The title and the joined details.
    QString fullText() const;
    // What fits the row's width now.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static constexpr int kMargin = 14;
    static constexpr int kSymbolWidth = 20;
    static constexpr int kSpacing = 10;
    QRect textRect() const;

    QString m_title;
    QString m_details;
    QString m_when;
    std::function<QPixmap(const QWidget *)> m_symbol;
};

// The shared history list of the history windows and sheets: a title, an
// optional subtitle, the rows in the given order or an empty message, and
// "清除记录…" (only with rows) beside the default "关闭".
class NimboHistoryList : public QWidget
{
    Q_OBJECT
public:
    struct Content
    {
        QString title;
        std::optional<QString> subtitle;
        QString emptyMessage;
        QList<NimboHistoryEntry> rows;
        bool inlineDetails = false;
        std::function<void()> onClose;
        std::function<void()> onClear;
    };

    NimboHistoryList(Content content, const QDateTime &now, QWidget *parent = nullptr);

    const Content &content() const { return m_content; }
    QPushButton *closeButton() const { return m_close; }
    QPushButton *clearButton() const { return m_clear; }
    // The texts each row shows, for tests: title, details, date label.
    QList<QStringList> rowTexts() const;
    bool showsEmptyMessage() const;

private:
    QWidget *makeRow(const NimboHistoryEntry &entry, const QDateTime &now);

    Content m_content;
    QPushButton *m_close = nullptr;
    QPushButton *m_clear = nullptr;
    QLabel *m_empty = nullptr;
    QList<QStringList> m_rowTexts;
};
