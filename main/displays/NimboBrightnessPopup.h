#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

class NimboBrightnessRow;
class NimboDisplayBrightnessMenu;
class QVBoxLayout;

// The brightness and contrast rows of every adjustable display in a small
// window of its own beside the status menu. Rows still writing survive a
// rebuild; the others are replaced.
class NimboBrightnessPopup : public QWidget
{
    Q_OBJECT
public:
    explicit NimboBrightnessPopup(NimboDisplayBrightnessMenu &menu, QWidget *parent = nullptr);

    void rebuild();
    void showNear(const QPoint &point);
    QList<NimboBrightnessRow *> rows() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    NimboDisplayBrightnessMenu &m_menu;
    QVBoxLayout *m_layout;
};
