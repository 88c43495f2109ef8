#pragma once

#include <QWidget>

// A one-pixel line between the rows of a list (one pixel high unless given
// more, the line in its middle), in the separator colour read as it is
// drawn, so it follows the desktop's appearance and contrast.
class SettingsSeparatorLine : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsSeparatorLine(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
