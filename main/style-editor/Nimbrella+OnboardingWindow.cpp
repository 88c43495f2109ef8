// The quick-setup window in the controller.
#include "main/Nimbrella.h"

bool Nimbrella::hideOnboardingForPreview() { return false; }

bool Nimbrella::raiseOnboardingAfterPreview() { return false; }

void Nimbrella::syncOnboardingPreviewAvailability(const std::optional<QString> &) {}
