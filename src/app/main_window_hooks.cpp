// Where the main window opens the editor and archive windows. Each window's
// module takes over its hooks: it moves the definition into its own folder (or
// fills it in here) and deletes the placeholder below. Until then a hook does
// nothing: the double-click records SelectedSuffix, the buttons and menu
// entries open nothing.
#include "app/main_window.h"

namespace vvc::gui {

// ---- SSL/TLS editor (Form2)
void Form1::NewSslTlsTunnel() {}
void Form1::EditSslTlsTunnel() { LoadSslTlsTunnel(); }
void Form1::LoadSslTlsTunnel() {}

// ---- IPsec editor (Form4)
void Form1::NewIpsecTunnel() {}
void Form1::EditIpsecTunnel() { LoadIpsecTunnel(); }
void Form1::LoadIpsecTunnel() {}

}  // namespace vvc::gui
