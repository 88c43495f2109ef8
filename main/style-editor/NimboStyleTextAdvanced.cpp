/*
 * Builds the panel of advanced cover text options from a NimboTextConfiguration and writes the
 * controls' state back into one on request. Each number goes through a ValueControl, where the
 * slider holds the value and the text field is rewritten from it. The constructor fills the
 * controls first, then connects signals, builds the rows and runs updateDependentControls(), which
 * from then on shows, enables and retitles controls as others change. Edits stay in the widgets
 * until a caller runs apply(), so the configuration given to the constructor is just a starting
 * point.
 */
#include "main/style-editor/NimboStyleTextAdvanced.h"

#include "main/settings/NimboSlider.h"
#include "main/settings/NimboSwitch.h"
#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsElidedLabel.h"
#include "main/settings/SettingsSegmentedControl.h"
#include "main/shell/Localization.h"
#include "main/shell/LocalizedPercent.h"
#include "main/style-editor/NimboColorWell.h"
#include "main/style-editor/StyleRows.h"

#include <QCollator>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The position in this list is the weight itself: the constructor casts the configured weight to
// an index and apply() casts the index back. "常规" at index 3 therefore comes back as
// NimboTextWeight(3), and the order here has to follow the enum.
constexpr const char *kTextWeightTitles[] = {"极细", "纤细", "细体", "常规", "中等", "半粗", "粗体", "特粗", "极粗"};

} // namespace

// ---- Value control --------------------------------------------------------------------------------

NimboStyleTextAdvanced::ValueControl::ValueControl(int minimum, int maximum, bool showsPercent, QWidget *parent)
    : QWidget(parent), m_slider(new NimboSlider(minimum, minimum, maximum)), m_field(new QLineEdit),
      m_showsPercent(showsPercent)
{
    m_slider->setMinimumWidth(90);
    m_slider->setFixedWidth(135);
    m_field->setAlignment(Qt::AlignRight);
    m_field->setFixedWidth(50);
    // The percent text is display only. It takes no focus and is not connected to commitField(),
    // whose whole-number parsing would fail on a percent sign.
    if (showsPercent) {
        m_field->setReadOnly(true);
        m_field->setFrame(false);
        m_field->setForegroundRole(QPalette::PlaceholderText);
        m_field->setStyleSheet(QStringLiteral("background: transparent;"));
        m_field->setFocusPolicy(Qt::NoFocus);
    } else {
        // editingFinished comes with Return or loss of focus, so half-typed numbers do not move
        // the slider.
        connect(m_field, &QLineEdit::editingFinished, this, [this] { commitField(); });
    }
    connect(m_slider, &QSlider::valueChanged, this, [this] { syncField(); });
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_slider, 0, Qt::AlignVCenter);
    layout->addWidget(m_field, 0, Qt::AlignVCenter);
    // No valueChanged has reached the connection above yet, so without this call the field would
    // stay empty until the first move.
    syncField();
}

void NimboStyleTextAdvanced::ValueControl::setLabel(const QString &label)
{
    m_slider->setAccessibleName(label);
    m_field->setAccessibleName(label);
}

void NimboStyleTextAdvanced::ValueControl::setValue(double value)
{
    // Rounding and clamping happen while the number is still a double, so a huge value cannot
    // overflow the cast to int. With a range of 0 to 24, 2.6 becomes 3 and 30 becomes 24.
    m_slider->setValue(int(std::clamp(std::round(value), double(m_slider->minimum()), double(m_slider->maximum()))));
    // QSlider sends no valueChanged when the value stays the same. If the slider is at 24 and the
    // user types 99, the clamped value is 24 again, and this call is what replaces the 99 in the
    // field.
    syncField();
}

int NimboStyleTextAdvanced::ValueControl::value() const { return m_slider->value(); }

void NimboStyleTextAdvanced::ValueControl::syncField()
{
    m_field->setText(m_showsPercent ? localizedPercent(m_slider->value()) : QString::number(m_slider->value()));
}

void NimboStyleTextAdvanced::ValueControl::commitField()
{
    // Whole numbers only: "2.5" is no value here, not 3.
    bool ok = false;
    // Parsing to 64 bits lets a number too large for int still count as a number: 5000000000 in a
    // range of 0 to 24 ends at 24 instead of being rejected. Empty text does not parse, so the
    // slider's value is put back.
    const qlonglong typed = QLocale().toLongLong(m_field->text().trimmed(), &ok);
    if (ok)
        setValue(double(std::clamp<qlonglong>(typed, m_slider->minimum(), m_slider->maximum())));
    else
        syncField();
}

// ---- Panel ----------------------------------------------------------------------------------------

NimboStyleTextAdvanced::NimboStyleTextAdvanced(const NimboTextConfiguration &configuration, QWidget *parent)
    : QWidget(parent), m_font(new QComboBox), m_weight(new QComboBox), m_orientation(new QComboBox),
      m_letterSpacing(new ValueControl(0, 24, false)), m_lineSpacing(new ValueControl(0, 24, false)),
      m_opacity(new ValueControl(0, 100, true)), m_shadowEnabled(new NimboSwitch),
      m_shadowAngle(new ValueControl(0, 359, false)), m_shadowColor(new NimboColorWell), m_effect(new QComboBox),
      m_speed(new QComboBox), m_loops(new NimboSwitch), m_interval(new ValueControl(1, 10, false))
{
    // 2.
    QStringList families = QFontDatabase::families();
    // A configured family that is not installed here still gets an entry. Otherwise the box would
    // fall back to the system font and the next apply() would drop the user's choice.
    if (configuration.fontFamily && !families.contains(*configuration.fontFamily))
        families.append(*configuration.fontFamily);
    QCollator collator;
    std::sort(families.begin(), families.end(), [&collator](const QString &a, const QString &b) {
        return collator.compare(a, b) < 0;
    });
    // This entry carries no data, unlike the families below. apply() relies on that to tell the
    // system font from a named family, whatever the title's translation.
    m_font->addItem(L("系统字体"));
    for (const QString &family : std::as_const(families))
        m_font->addItem(family, family);
    m_font->setFixedWidth(182);
    // Its width is fixed whatever the longest family installed: the box asks
    // only for a short name's room, and a longer one is cut in the box.
    m_font->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_font->setMinimumContentsLength(12);
    const int fontIndex = configuration.fontFamily ? m_font->findData(*configuration.fontFamily) : -1;
    // findData() gives -1 for no match, and index 0 is the system font.
    m_font->setCurrentIndex(std::max(fontIndex, 0));
    // 3, 4.
    for (const char *title : kTextWeightTitles)
        m_weight->addItem(L(title));
    m_weight->setCurrentIndex(int(configuration.weight));
    // Item order must follow the enum, as for the other boxes. lineSpacingTitle() also counts on
    // index 1 being vertical text.
    m_orientation->addItems({L("横排"), L("竖排")});
    m_orientation->setCurrentIndex(int(configuration.orientation));
    m_effect->addItems({L("固定显示"), L("打字机"), L("淡入")});
    m_effect->setCurrentIndex(int(configuration.effect));
    m_speed->addItems({L("舒缓"), L("标准"), L("快速")});
    m_speed->setCurrentIndex(int(configuration.typewriterSpeed));
    // 5.
    const bool decorated[] = {configuration.italic, configuration.underlined, configuration.struckThrough};
    const char *decorationTitles[] = {"斜体", "下划线", "删除线"};
    auto *decorations = new QWidget;
    auto *decorationLayout = new QHBoxLayout(decorations);
    decorationLayout->setContentsMargins(0, 0, 0, 0);
    decorationLayout->setSpacing(0);
    // The buttons are appended in the order italic, underline, strikethrough, and apply() reads
    // them back by those positions.
    for (int i = 0; i < 3; ++i) {
        auto *segment = new QToolButton;
        segment->setText(L(decorationTitles[i]));
        segment->setCheckable(true);
        segment->setChecked(decorated[i]);
        SettingsSegmentedControl::showSelection(segment);
        decorationLayout->addWidget(segment);
        m_decorations.append(segment);
    }
    decorations->setAccessibleName(L("文字修饰"));
    // 6.
    m_letterSpacing->setValue(configuration.letterSpacing);
    m_lineSpacing->setValue(configuration.lineSpacing);
    // The step of 0.01 has to match the one apply() uses when it reads this slider back.
    m_opacity->setValue(sliderPosition(configuration.opacity, 0.01));
    m_shadowEnabled->setChecked(configuration.shadowEnabled);
    // Whole turns are removed before the control clamps to 0 to 359. A stored 450 shows as 90 and
    // 360 as 0, where clamping alone would give 359 for both.
    m_shadowAngle->setValue(std::fmod(configuration.shadowAngle, 360));
    m_shadowColor->setColor(configuration.shadowColor);
    m_loops->setChecked(configuration.typewriterLoops);
    m_interval->setValue(configuration.typewriterLoopInterval);
    // 7.
    m_shadowAngle->setToolTip(L("0° 向右，90° 向下"));
    // 8.
    connect(m_orientation, &QComboBox::currentIndexChanged, this, &NimboStyleTextAdvanced::updateDependentControls);
    // These connections follow the filling of the controls on purpose. A change signalled earlier
    // would run updateDependentControls() while the row pointers it uses are still null.
    connect(m_effect, &QComboBox::currentIndexChanged, this, &NimboStyleTextAdvanced::updateDependentControls);
    connect(m_loops, &NimboSwitch::toggled, this, &NimboStyleTextAdvanced::updateDependentControls);
    connect(m_shadowEnabled, &NimboSwitch::toggled, this, &NimboStyleTextAdvanced::updateDependentControls);
    // 9.
    auto row = [](const QString &title, QWidget *control) {
        // ValueControl has no Q_OBJECT of its own, so qobject_cast cannot find it. Its setLabel()
        // names the slider and the field, the parts a user actually reaches, instead of the widget
        // around them.
        if (auto *value = dynamic_cast<ValueControl *>(control))
            value->setLabel(title);
        else
            control->setAccessibleName(title);
        return styleRow(title, std::nullopt, nullptr, {control});
    };
    m_speedRow = row(L("打字速度"), m_speed);
    m_loopsRow = row(L("循环打字"), m_loops);
    m_intervalRow = row(L("循环周期（秒）"), m_interval);
    m_intervalRow->setToolTip(L("从本轮开始到下一轮开始的时间。周期较短时，打字会适当加快。"));
    m_lineSpacingRow = row(L("行距"), m_lineSpacing);
    m_shadowColor->setAccessibleName(L("阴影颜色"));
    QWidget *decorationRow = rowWithHint(styleRow(L("文字修饰")), styleRow(QString(), std::nullopt, nullptr, {decorations}));
    // 10.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(styleCard({row(L("字体"), m_font), row(L("字重"), m_weight), row(L("文字效果"), m_effect),
                                 m_speedRow, m_loopsRow, m_intervalRow}));
    layout->addWidget(styleCard({row(L("文字方向"), m_orientation), row(L("字距"), m_letterSpacing),
                                 m_lineSpacingRow, decorationRow, row(L("文字透明度"), m_opacity)}));
    layout->addWidget(styleCard({row(L("显示阴影"), m_shadowEnabled), row(L("阴影角度"), m_shadowAngle),
                                 row(L("阴影颜色"), m_shadowColor)}));
    // 11.
    updateDependentControls();
}

QString NimboStyleTextAdvanced::lineSpacingTitle() const
{
    return m_orientation->currentIndex() == 1 ? L("列距") : L("行距");
}

// Works from the current state of the controls alone, so it can run at any time once the rows
// exist. Hidden rows and disabled controls keep their values, and apply() still writes them.
void NimboStyleTextAdvanced::updateDependentControls()
{
    // 1.
    const bool typewriter = m_effect->currentIndex() == int(NimboTextEffect::typewriter);
    m_speedRow->setVisible(typewriter);
    m_loopsRow->setVisible(typewriter);
    m_intervalRow->setVisible(typewriter && m_loops->isChecked());
    // 2.
    m_shadowAngle->setEnabled(m_shadowEnabled->isChecked());
    m_shadowColor->setEnabled(m_shadowEnabled->isChecked());
    // 3.
    const QString title = lineSpacingTitle();
    // The row's visible title and the accessible names of the slider and field are separate texts,
    // so both are changed when the direction changes.
    if (auto *label = m_lineSpacingRow->findChild<SettingsElidedLabel *>())
        label->setFullText(title);
    m_lineSpacing->setLabel(title);
}

// Overwrites the fields that have a control here and leaves the rest alone. Pass the current
// configuration, not an empty one, because its old numbers are handed to sliderValueKeeping()
// along with the sliders.
void NimboStyleTextAdvanced::apply(NimboTextConfiguration &configuration) const
{
    // 1.
    const QVariant family = m_font->currentData();
    // Invalid data means the system font entry, stored as no family at all.
    configuration.fontFamily = family.isValid() ? std::optional(family.toString()) : std::nullopt;
    // 2.
    configuration.weight = NimboTextWeight(std::max(m_weight->currentIndex(), 0));
    // A combo box with nothing selected reports -1, which max() turns into the first choice
    // instead of an enum value out of range.
    configuration.orientation = NimboTextOrientation(std::max(m_orientation->currentIndex(), 0));
    configuration.effect = NimboTextEffect(std::max(m_effect->currentIndex(), 0));
    configuration.typewriterSpeed = NimboTypewriterSpeed(std::max(m_speed->currentIndex(), 0));
    // 3.
    configuration.italic = m_decorations[0]->isChecked();
    configuration.underlined = m_decorations[1]->isChecked();
    configuration.struckThrough = m_decorations[2]->isChecked();
    // 4.
    configuration.letterSpacing = sliderValueKeeping(m_letterSpacing->slider(), configuration.letterSpacing);
    configuration.lineSpacing = sliderValueKeeping(m_lineSpacing->slider(), configuration.lineSpacing);
    configuration.opacity = sliderValueKeeping(m_opacity->slider(), configuration.opacity, 0.01);
    // The old angle is reduced the same way as in the constructor, so it is on the slider's scale:
    // a stored 450 is passed as 90.
    configuration.shadowAngle = sliderValueKeeping(m_shadowAngle->slider(), std::fmod(configuration.shadowAngle, 360));
    configuration.typewriterLoopInterval = sliderValueKeeping(m_interval->slider(), configuration.typewriterLoopInterval);
    configuration.shadowEnabled = m_shadowEnabled->isChecked();
    configuration.typewriterLoops = m_loops->isChecked();
    // 5.
    configuration.shadowColor = m_shadowColor->color();
}
