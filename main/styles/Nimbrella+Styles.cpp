// The style members of the application controller.
#include "main/Nimbrella.h"

#include "main/rest-schedules/NimboRestScheduleStore.h"
#include "main/style-editor/NimboDisplayStyleSettings.h"
#include "main/styles/NimboDisplayStyleLibrary.h"

NimboDisplayStyleLibrary &Nimbrella::displayStyles()
{
    if (!m_displayStyles) {
        m_displayStyles = std::make_unique<NimboDisplayStyleLibrary>(defaults);
        QPointer<Nimbrella> self(this);
        m_displayStyles->onChange = [self] {
            if (!self)
                return;
            // 1, 2. Schedule rows name their styles.
            self->restSchedule().stylesDidChange();
            // Covers on screen take the new looks at once.
            self->applyNimboAppearance();
            self->refreshMenu();
            // The settings window shows the library in its pane and overview card.
            if (self->displayStyleSettingsPane)
                self->displayStyleSettingsPane->refresh();
            self->syncStyleOverview();
        };
    }
    return *m_displayStyles;
}
