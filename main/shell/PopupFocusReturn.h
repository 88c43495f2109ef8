#pragma once

// A pop-up (a menu, a combo box's list) closing hands the keyboard back to
// the widget that had it, but Qt only sends that widget a focus-in event:
// the widget never lost the focus in its own books, so assistive
// technologies are not told. A screen reader then stays on the pop-up's
// last item and reads what is typed next aloud, a PIN digit by digit. Here
// the widget the keyboard comes back to is announced as focused again.
namespace PopupFocusReturn {
void install();
} // namespace PopupFocusReturn
