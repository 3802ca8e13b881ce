// Root key names, the same on every system.
#include "platform/registry.h"

#include <cctype>

namespace vvc::platform {
namespace {

// Upper-cases each byte on both sides before comparing, so "hklm" matches "HKLM"; the loop stops
// when either string ends.
bool EqualNoCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    // Equal only when both end together: "HKCU" against "HKCUX" fails here because b still has a
    // character left.
    return i == a.size() && !b[i];
}

struct RootName {
    RegRoot root;
    const char* full;
    const char* shortName;
};
// The one table that both ParseRegRoot and RegRootName search, in this order.
constexpr RootName kRoots[] = {
    {RegRoot::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
    {RegRoot::CurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {RegRoot::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {RegRoot::Users, "HKEY_USERS", "HKU"},
};

}  // namespace

// Accepts either the full or the short name; *root is left untouched when nothing matches.
bool ParseRegRoot(const std::string& name, RegRoot* root) {
    for (const auto& r : kRoots) {
        if (EqualNoCase(name, r.full) || EqualNoCase(name, r.shortName)) {
            *root = r.root;
            return true;
        }
    }
    return false;
}

std::string RegRootName(RegRoot root) {
    for (const auto& r : kRoots)
        if (r.root == root) return r.full;
    // An empty string for a root value not in the table.
    return {};
}

}  // namespace vvc::platform
