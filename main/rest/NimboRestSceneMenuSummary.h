#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <utility>

// The short summary under a custom mode's item in the mode menu, in small
// grey text: which display gets which style (two columns) and an optional
// note. A fixed layout of its own size; clicks pass to the menu item, and an
// assistive tool reads it as one piece of text.
class NimboRestSceneMenuSummary : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 318;

    NimboRestSceneMenuSummary(QList<std::pair<QString, QString>> rows, std::optional<QString> note,
                              QWidget *parent = nullptr);

    const QList<std::pair<QString, QString>> &rows() const { return m_rows; }
    const std::optional<QString> &note() const { return m_note; }
    // One line per row ("display · style"), then the note.
    QStringList lines() const;
    QString accessibleText() const { return lines().join(QLatin1Char('\n')); }

    QSize sizeHint() const override { return size(); }
    QSize minimumSizeHint() const override { return size(); }

private:
    QList<std::pair<QString, QString>> m_rows;
    std::optional<QString> m_note;
};
