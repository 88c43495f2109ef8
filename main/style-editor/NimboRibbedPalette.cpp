/*
 * Maps five fixed colours to the first five rows of a pop-up and back, with a sixth row for any
 * other colour. The row index is the enum value, so the order of Entry, the titles and the count
 * must change together.
 */
#include "main/style-editor/NimboRibbedPalette.h"

#include "main/shell/Localization.h"
#include "main/style-editor/StyleRows.h"

#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace NimboRibbedPalette {

namespace {

constexpr const char *kTitles[] = {"深海青", "月雾蓝", "松影绿", "烟紫", "琥珀茶"};
constexpr int kCount = 5;


} // namespace

NimboColor color(Entry entry)
{
    switch (entry) {
    case Entry::deepTeal: return {0.08, 0.25, 0.29};
    case Entry::mistBlue: return NimboColor::bytes(52, 72, 102);
    case Entry::pine: return NimboColor::bytes(53, 75, 67);
    case Entry::smokyViolet: return NimboColor::bytes(85, 71, 94);
    case Entry::amberTea: return NimboColor::bytes(96, 73, 59);
    }
    return {};
}

void configure(QComboBox *popUp)
{
    for (int i = 0; i < kCount; ++i)
        popUp->addItem(styleSwatch(color(Entry(i)), 13), L(kTitles[i]));
    popUp->addItem(L("自定配色"));
    popUp->setAccessibleName(L("竖纹玻璃配色"));
}

// The custom row is index 5, one past the last named colour. setCurrentIndex emits
// currentIndexChanged when the row changes, so a caller listening to that signal hears this too.
void sync(QComboBox *popUp, const NimboColor &value)
{
    for (int i = 0; i < kCount; ++i)
        if (color(Entry(i)) == value) {
            popUp->setCurrentIndex(i);
            return;
        }
    popUp->setCurrentIndex(kCount);
}

// Gives nothing both for the custom row (5) and for a pop-up without a selection (-1), so a caller
// can't tell these two apart.
std::optional<Entry> selected(const QComboBox *popUp)
{
    const int index = popUp->currentIndex();
    if (index < 0 || index >= kCount)
        return std::nullopt;
    return Entry(index);
}

} // namespace NimboRibbedPalette
