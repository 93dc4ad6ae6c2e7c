#pragma once

namespace ferrowyn::ui {

// Gives every plain scroll area of the process (QScrollArea and its subclasses; item views and
// text edits keep their own) an accessible interface whose children are looked up with a bound.
// Qt's own answers a child index past its list by reading beyond it, and that list shrinks
// without a notice when a page is hidden under another and its scroll bar stops showing, so a
// screen reader asking for a child it counted earlier crashed the program. Call once, after the
// QApplication exists and before the first scroll area is asked for its interface.
void installScrollAreaAccessibility();

}  // namespace ferrowyn::ui
