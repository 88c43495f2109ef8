#pragma once

#include <QAbstractButton>

// The on/off switch of the settings pages (Qt has none): a checkable button
// drawn as a track with a knob. `clicked` is the user's edit; setChecked from
// code reports nothing through it.
class NimboSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit NimboSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};
