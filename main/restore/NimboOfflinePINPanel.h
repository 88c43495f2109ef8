#pragma once

#include <QWidget>

// The small floating panel a PIN challenge shows in when no cover can take
// it; it takes the keyboard although the application is in the background.
class NimboOfflinePINPanel : public QWidget
{
    Q_OBJECT
public:
    explicit NimboOfflinePINPanel(QWidget *challenge);
    // Centred on the screen under the pointer, in front, with the keyboard.
    void present();
};
