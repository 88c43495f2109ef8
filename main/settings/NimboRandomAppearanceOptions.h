#pragma once

#include "main/styles/NimboRandomAppearance.h"

#include <QList>
#include <QObject>

class NimboSwitch;
class NimbrellaSettings;
class QCheckBox;
class QComboBox;
class QLabel;
class QWidget;

// The random-appearance group of the appearance page: whether each rest
// draws its background kind at random, and from which kinds. A mirror of the
// controller's stored choice; accepted changes go out through the window's
// onRandomAppearanceChange.
class NimboRandomAppearanceOptions : public QObject
{
    Q_OBJECT
public:
    explicit NimboRandomAppearanceOptions(NimbrellaSettings &settings);

    // The group's rows, made once.
    QList<QWidget *> rows();
    void syncRandomAppearance(const NimboRandomAppearance &value);
    void changeRandomAppearance(const QObject *sender);

    NimboRandomAppearance randomAppearance;
    NimboSwitch *randomAppearanceSwitch;
    QComboBox *randomAppearanceScope;
    // One per background kind, in the kinds' order.
    QList<QCheckBox *> randomStyleButtons;
    QWidget *randomScopeRow = nullptr;
    QWidget *randomStylesRow = nullptr;
    QLabel *randomAppearanceHint = nullptr;

private:
    NimbrellaSettings &m_settings;
    QList<QWidget *> m_rows;
};
