#pragma once

#include <QWidget>

class QHBoxLayout;

// One key of a shortcut drawn as a cap: a faint tint of the text colour in
// both light and dark appearances.
class ShortcutKeycap : public QWidget
{
    Q_OBJECT
public:
    explicit ShortcutKeycap(QWidget *parent = nullptr);
    QHBoxLayout *stack() const { return m_stack; }
    // The cap colour in the current palette.
    QColor capColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QHBoxLayout *m_stack;
};
