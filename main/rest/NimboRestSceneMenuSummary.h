#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The short summary under a custom mode's menu item: which display gets which
// style, and an optional note. Tray menus carry no item views, so it is shown
// as plain lines, worded as a screen reader would read the summary.
class NimboRestSceneMenuSummary
{
public:
    NimboRestSceneMenuSummary(QList<std::pair<QString, QString>> rows, std::optional<QString> note);

    const QList<std::pair<QString, QString>> &rows() const { return m_rows; }
    const std::optional<QString> &note() const { return m_note; }
    // One line per row ("display · style"), then the note.
    QStringList lines() const;
    QString accessibleText() const { return lines().join(QLatin1Char('\n')); }

private:
    QList<std::pair<QString, QString>> m_rows;
    std::optional<QString> m_note;
};
