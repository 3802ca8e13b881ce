// Where the main window opens the editor and archive windows. Each window's
// module takes over its hooks: it moves the definition into its own folder (or
// fills it in here) and deletes the placeholder below. Until then a hook does
// nothing: the double-click records SelectedSuffix, the buttons and menu
// entries open nothing.
#include "app/main_window.h"

namespace vvc::gui {

}  // namespace vvc::gui
