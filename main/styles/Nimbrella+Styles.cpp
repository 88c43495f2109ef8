// The style members of the application controller.
#include "main/Nimbrella.h"

#include "main/styles/NimboDisplayStyleLibrary.h"

NimboDisplayStyleLibrary &Nimbrella::displayStyles()
{
    if (!m_displayStyles) {
        m_displayStyles = std::make_unique<NimboDisplayStyleLibrary>(defaults);
        QPointer<Nimbrella> self(this);
        m_displayStyles->onChange = [self] {
            if (self)
                self->refreshMenu();
        };
    }
    return *m_displayStyles;
}
