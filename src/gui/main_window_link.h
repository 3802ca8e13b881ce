#pragma once
// What a feature window tells the main window, and asks of it, without including it:
// src/app/ is the program's top, and nothing below it includes it. The main window
// implements this; a feature window reaches it through its Forms:
//
//   MainWindowLink& main = forms().mainWindowLink();   // touch: loads the main window
//   if (main.offersSslTlsOnly()) main.rebuildTunnelList("OpenVPN");
//   forms().restartMain();                             // it re-reads everything
#include <string>

namespace vvc::gui {

class MainWindowLink {
public:
    // Which new-tunnel buttons the configured kind shows (their "Visible" setting,
    // whether or not the main window is shown now): the single SSL/TLS one, the single
    // IPsec one, or the pair of both kinds.
    virtual bool offersSslTlsOnly() const = 0;
    virtual bool offersIpsecOnly() const = 0;
    virtual bool offersBoth() const = 0;

    // The tunnel list for a configured kind ("OpenVPN", "IPsec" or "Both", exactly;
    // anything else leaves it as it is): rebuilt from an empty list, or refreshed on
    // the entries it holds (the "IPsec" listing keeps them when ipsec.conf gives none).
    virtual void rebuildTunnelList(const std::string& kind) = 0;
    virtual void refreshTunnelList(const std::string& kind) = 0;

    // Asks for a repaint of the main window.
    virtual void repaintSoon() = 0;

protected:
    ~MainWindowLink() = default;
};

}  // namespace vvc::gui
