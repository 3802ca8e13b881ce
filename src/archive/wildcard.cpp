/*
 * Matches code page names against "*" and "?" patterns without regard to case. Both sides of each
 * comparison go through Fold, which FoldName also uses for whole names.
 */
#include "archive/wildcard.h"

namespace vvc::archive {

namespace {

// Maps capitals to small letters. For example 'Q' (0x51) becomes 'q' (0x71), and 0x9F becomes
// 0xFF. Every other byte is left unchanged.
unsigned char Fold(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    // Windows-1252: Š Œ Ž Ÿ and the Latin-1 capitals (not the multiplication sign).
    if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<unsigned char>(c + 0x10);
    if (c == 0x9F) return 0xFF;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    return c;
}

}  // namespace

bool HasWildcards(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

// For example, "*.pem" against "a.pem": the "*" records starP 0. The '.' then fails against 'a',
// so the match restarts at p 1 with n 1, and the rest matches. Each mismatch after a star moves
// starN on by one.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
    // Greedy match with one back-track point: linear in practice, never exponential.
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || Fold(static_cast<unsigned char>(pattern[p])) ==
                                             Fold(static_cast<unsigned char>(name[n])))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string FoldName(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace vvc::archive
