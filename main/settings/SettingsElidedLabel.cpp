/*
 * Keeps the full text apart from the shown one and cuts it afresh at each resize, so a widened
 * label regains its text.
 */
#include "main/settings/SettingsElidedLabel.h"

SettingsElidedLabel::SettingsElidedLabel(const QString &text, const QFont &font, QWidget *parent,
                                         Qt::TextElideMode mode)
    : QLabel(parent), m_text(text), m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setFont(font);
    setToolTip(text);
    setAccessibleName(text);
    setMinimumWidth(10);
    // The shown text must not dictate the width, or the layout could not make the label narrower
    // than it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setText(text);
}

void SettingsElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    setText(fontMetrics().elidedText(m_text, m_mode, width()));
}

void SettingsElidedLabel::setFullText(const QString &text)
{
    m_text = text;
    setToolTip(text);
    setAccessibleName(text);
    setText(width() > 0 ? fontMetrics().elidedText(m_text, m_mode, width()) : text);
}
