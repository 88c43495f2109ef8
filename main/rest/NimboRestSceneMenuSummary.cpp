#include "main/rest/NimboRestSceneMenuSummary.h"

#include "main/shell/Localization.h"

NimboRestSceneMenuSummary::NimboRestSceneMenuSummary(QList<std::pair<QString, QString>> rows, std::optional<QString> note)
    : m_rows(std::move(rows))
    , m_note(std::move(note))
{
}

QStringList NimboRestSceneMenuSummary::lines() const
{
    QStringList lines;
    for (const auto &[display, style] : m_rows)
        lines << L("%@ · %@", display, style);
    if (m_note && !m_note->isEmpty())
        lines << *m_note;
    return lines;
}
