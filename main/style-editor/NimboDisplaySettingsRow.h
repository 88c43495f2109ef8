#pragma once

#include <QWidget>

class QBoxLayout;

// The row of one display card: identity (tile and name) beside the controls
// where the card is wide enough, stacked above them where it is not.
class NimboDisplaySettingsRow : public QWidget
{
public:
    NimboDisplaySettingsRow(QWidget *identity, QWidget *controls, QWidget *parent = nullptr);

    double actionWidth() const { return m_actionWidth; }
    bool isWide() const;
    // Room the identity group keeps beside the controls.
    static constexpr int kIdentityRoom = 254;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateOrientation(int width);

    QBoxLayout *m_layout;
    QWidget *m_identity;
    QWidget *m_controls;
    const double m_actionWidth;
};
