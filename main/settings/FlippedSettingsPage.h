#pragma once

#include <QWidget>

// The document of a settings page: content from the top down on the canvas
// colour, repainted with the other value on a light/dark switch.
class FlippedSettingsPage : public QWidget
{
    Q_OBJECT
public:
    explicit FlippedSettingsPage(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
