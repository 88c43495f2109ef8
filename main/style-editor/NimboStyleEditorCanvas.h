#pragma once

#include <QWidget>

// The style editor panel's opaque background in the settings canvas colour,
// which follows a light/dark switch at once.
class NimboStyleEditorCanvas : public QWidget
{
public:
    explicit NimboStyleEditorCanvas(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
};
