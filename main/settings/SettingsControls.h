#pragma once

#include <QFont>
#include <QIcon>
#include <QAbstractButton>
#include <QImage>
#include <QPointer>

#include <optional>

class QLabel;
class QVBoxLayout;
class QWidget;

// Small builders that every settings page and the panes built like them
// share: fonts, the row-and-hint stack, the letter icon and the row icon.

// The desktop's font at one of the pages' sizes: `size` is what it is on a
// desktop whose text is 10 points (13 of the pages' own); sizes are points,
// so they follow the desktop's font size and its screen density.
QFont settingsFont(int size, QFont::Weight weight = QFont::Normal);
// The point size that stands for `size` with the desktop's font in use.
qreal settingsPointSize(qreal size);

// A vertical stack (spacing 7) of the row, its hint and further views, each
// as wide as the stack; hidden views take no room.
QWidget *rowWithHint(QWidget *row, QWidget *hint, const QList<QWidget *> &more = {});

// The letter "T" at the given size and weight, in the tint (black without
// one); without a tint the image is a template (its "template" text is "1")
// that takes the colour of where it is drawn.
QImage makeTextIcon(int pointSize, QFont::Weight weight, std::optional<QColor> tint = std::nullopt);
bool isTemplateImage(const QImage &image);
// The same letter as an icon drawn, as the shipped symbols are, in the
// palette's text colour at the time it is shown.
QIcon makeTextTemplateIcon(int pointSize, QFont::Weight weight);

// The 18 × 18 leading icon of a row: the image at 13 in the secondary label
// colour, an image named `name` to assistive technologies.
QLabel *settingsRowIcon(const std::optional<QIcon> &image, const QString &name);

// Shows a paused rule's switch in grey while it keeps its state and function.
void setPausedSwitchAppearance(QWidget *switchControl, bool paused);

// Runs `action(button)` after the button's click has been handled, for
// controls of pages that the action rebuilds (the button itself included).
template<typename Button, typename Action>
void connectAfterClick(Button *button, QObject *context, Action action)
{
    QObject::connect(button, &QAbstractButton::clicked, context, [button = QPointer<Button>(button), context, action] {
        QMetaObject::invokeMethod(
            context,
            [button, action] {
                if (button)
                    action(button.data());
            },
            Qt::QueuedConnection);
    });
}
