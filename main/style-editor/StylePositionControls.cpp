/*
 * Edits a two-dimensional point through a pair of whole-percent sliders without losing the finer
 * digits of the point it was given. setPoint keeps the exact point and moves the sliders; point
 * compares each slider with it to choose between the exact coordinate and the slider's own. Slider
 * movement refreshes the labels but leaves m_point alone.
 */
#include "main/style-editor/StylePositionControls.h"

#include "main/settings/NimboSlider.h"
#include "main/shell/Localization.h"
#include "main/shell/LocalizedPercent.h"
#include "main/style-editor/StyleRows.h"

#include <QLabel>
#include <QVBoxLayout>

StylePositionControls::StylePositionControls(QWidget *parent)
    : QWidget(parent), m_horizontal(new NimboSlider(50, 0, 100)), m_vertical(new NimboSlider(50, 0, 100)),
      m_horizontalValue(styleValueLabel(42)), m_verticalValue(styleValueLabel(42))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(styleSliderRow(L("水平位置"), m_horizontal, m_horizontalValue));
    layout->addWidget(styleSliderRow(L("垂直位置"), m_vertical, m_verticalValue));
    connect(m_horizontal, &QSlider::valueChanged, this, [this] { updateValues(); });
    connect(m_vertical, &QSlider::valueChanged, this, [this] { updateValues(); });
    updateValues();
}

QPointF StylePositionControls::point() const
{
    // With 0.503 set, a slider at 50 gives back 0.503; moved to 51 it gives 0.51.
    return {sliderValueKeeping(m_horizontal, m_point.x(), 0.01), sliderValueKeeping(m_vertical, m_point.y(), 0.01)};
}

void StylePositionControls::setPoint(QPointF point)
{
    // Stored before the sliders move, since setValue emits valueChanged at once and a listener may
    // call point() from there.
    m_point = point;
    m_horizontal->setValue(sliderPosition(point.x(), 0.01));
    m_vertical->setValue(sliderPosition(point.y(), 0.01));
    updateValues();
}

void StylePositionControls::updateValues()
{
    m_horizontalValue->setText(localizedPercent(m_horizontal->value()));
    m_verticalValue->setText(localizedPercent(m_vertical->value()));
}
