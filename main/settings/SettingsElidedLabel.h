#pragma once

#include <QLabel>

// One line of plain text cut (at the tail unless told otherwise) to the width
// it gets, its whole text kept as tooltip and accessible name.
class SettingsElidedLabel : public QLabel
{
public:
    SettingsElidedLabel(const QString &text, const QFont &font, QWidget *parent = nullptr,
                        Qt::TextElideMode mode = Qt::ElideRight);
    const QString &fullText() const { return m_text; }
    void setFullText(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_text;
    Qt::TextElideMode m_mode;
};
