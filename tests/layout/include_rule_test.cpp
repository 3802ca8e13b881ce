// The include rule, read from the sources: arrows point down. The program's top
// (src/app/) is included by nobody below it; the Qt-free core reaches no window (no
// file that includes Qt); the command line (tools/) neither includes windows.h (its
// console set-up is the platform layer's) nor reaches Qt. The same reading draws the
// include graph of docs/ARCHITECTURE.md, so the picture cannot drift from the code.
//
// VVC_WRITE_INCLUDE_GRAPH=FILE writes the graph (Graphviz dot) instead of comparing
// it with docs/include-graph.dot; scripts/include-graph.sh does that and draws the svg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = VVC_SOURCE_DIR;

std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One source file: its path from the root ("src/app/main.cpp") and what it includes.
struct Source {
    std::vector<std::string> local;   // "..." includes, resolved to root paths where they exist
    std::vector<std::string> system;  // <...> includes, as written
};

class Tree {
public:
    Tree() {
        for (const char* top : {"src", "tools"})
            for (const auto& e : fs::recursive_directory_iterator(kRoot / top)) {
                const std::string ext = e.path().extension().string();
                if (e.is_regular_file() && (ext == ".h" || ext == ".cpp"))
                    files_[fs::relative(e.path(), kRoot).generic_string()];
            }
        for (auto& [name, source] : files_) read(name, source);
    }

    const std::map<std::string, Source>& files() const { return files_; }

    // Includes Qt itself: a window, or a piece of one.
    bool isQt(const std::string& name) const {
        const Source& s = files_.at(name);
        return std::any_of(s.system.begin(), s.system.end(), [](const std::string& h) { return h.starts_with("Q"); });
    }

    // Every file `name` reaches through its "..." includes, itself excluded.
    std::set<std::string> closure(const std::string& name) const {
        std::set<std::string> seen;
        std::vector<std::string> todo{name};
        while (!todo.empty()) {
            const std::string next = todo.back();
            todo.pop_back();
            for (const std::string& inc : files_.at(next).local)
                if (files_.count(inc) && seen.insert(inc).second) todo.push_back(inc);
        }
        return seen;
    }

private:
    void read(const std::string& name, Source& source) {
        std::istringstream lines(Slurp(kRoot / name));
        for (std::string line; std::getline(lines, line);) {
            const std::size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line.compare(start, 1, "#") != 0) continue;
            const std::size_t word = line.find_first_not_of(" \t", start + 1);
            if (word == std::string::npos || line.compare(word, 7, "include") != 0) continue;
            const std::size_t open = line.find_first_of("\"<", word + 7);
            if (open == std::string::npos) continue;
            const std::size_t close = line.find(line[open] == '"' ? '"' : '>', open + 1);
            if (close == std::string::npos) continue;
            const std::string target = line.substr(open + 1, close - open - 1);
            if (line[open] == '<') {
                source.system.push_back(target);
                continue;
            }
            // "dir/file.h" from src/, else beside the including file (tools/).
            const std::string fromSrc = "src/" + target;
            const std::string beside = (fs::path(name).parent_path() / target).generic_string();
            source.local.push_back(files_.count(fromSrc) ? fromSrc : files_.count(beside) ? beside : target);
        }
    }

    std::map<std::string, Source> files_;
};

const Tree& Sources() {
    static const Tree tree;
    return tree;
}

std::string Folder(const std::string& name) {  // "src/app/main.cpp" -> "app", "tools/x.cpp" -> "tools"
    const fs::path p(name);
    if (p.begin()->string() == "tools") return "tools";
    return std::next(p.begin())->string();
}

// The files the Qt-free library is built from (the build writes their list).
std::vector<std::string> CoreSources() {
    std::vector<std::string> list;
    std::istringstream lines(Slurp(VVC_CORE_SOURCES));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || !line.ends_with(".cpp")) continue;
        fs::path file(line);
        if (file.is_relative()) file = kRoot / "src" / file;  // added beside the library's definition
        const std::string name = fs::relative(file, kRoot).generic_string();
        if (name.starts_with("src/")) list.push_back(name);  // not what the build generates (moc)
    }
    return list;
}

TEST(IncludeRule, SourcesAreRead) {
    // A reader that found nothing would pass every rule below.
    ASSERT_GT(Sources().files().size(), 100u);
    EXPECT_TRUE(Sources().isQt("src/app/main_window.h"));
    EXPECT_FALSE(Sources().isQt("src/client/tunnel_list.h"));
    EXPECT_TRUE(Sources().closure("src/app/main_window.cpp").count("src/gui/forms.h"));
    EXPECT_GT(CoreSources().size(), 30u);
}

TEST(IncludeRule, NothingBelowTheTopIncludesApp) {
    for (const auto& [name, source] : Sources().files()) {
        if (Folder(name) == "app") continue;
        for (const std::string& inc : source.local) EXPECT_FALSE(inc.starts_with("src/app/")) << name << " includes " << inc;
    }
}

TEST(IncludeRule, TheCoreReachesNoWindow) {
    for (const std::string& file : CoreSources()) {
        ASSERT_TRUE(Sources().files().count(file)) << file;
        EXPECT_FALSE(Sources().isQt(file)) << file << " is built into the Qt-free core but includes Qt";
        for (const std::string& inc : Sources().closure(file))
            EXPECT_FALSE(Sources().isQt(inc)) << file << " (core) reaches " << inc << ", which includes Qt";
    }
}

TEST(IncludeRule, TheCommandLineKeepsToTheCore) {
    for (const auto& [name, source] : Sources().files()) {
        if (Folder(name) != "tools") continue;
        for (const std::string& sys : source.system)
            EXPECT_NE(sys, "windows.h") << name << ": the console set-up belongs to the platform layer";
        EXPECT_FALSE(Sources().isQt(name)) << name;
        for (const std::string& inc : Sources().closure(name)) EXPECT_FALSE(Sources().isQt(inc)) << name << " reaches " << inc;
    }
}

// Whether a file brings Qt, itself or through what it includes.
bool ReachesQt(const std::string& name) {
    if (Sources().isQt(name)) return true;
    const std::set<std::string> reached = Sources().closure(name);
    return std::any_of(reached.begin(), reached.end(), [](const std::string& f) { return Sources().isQt(f); });
}

// The graph: one node per folder, split where a folder holds both into its windows
// (files that bring Qt) and its core; one edge per pair of nodes with any include
// between them.
std::string IncludeGraph() {
    std::map<std::string, std::set<bool>> kinds;  // folder -> which sides it holds
    for (const auto& [name, source] : Sources().files()) kinds[Folder(name)].insert(ReachesQt(name));
    auto node = [&kinds](const std::string& name) {
        const std::string folder = Folder(name);
        if (kinds[folder].size() < 2) return folder;
        return folder + (ReachesQt(name) ? " windows" : " core");
    };
    std::set<std::string> nodes;
    std::set<std::pair<std::string, std::string>> edges;
    for (const auto& [name, source] : Sources().files()) {
        nodes.insert(node(name));
        for (const std::string& inc : source.local) {
            if (!Sources().files().count(inc)) continue;
            if (node(inc) != node(name)) edges.emplace(node(name), node(inc));
        }
    }
    std::ostringstream dot;
    dot << "// Generated by scripts/include-graph.sh from the sources; do not edit.\n"
        << "digraph includes {\n  rankdir=TB;\n  node [shape=box, style=\"rounded,filled\", fontname=\"Helvetica\"];\n";
    for (const std::string& n : nodes) {
        const bool windows = n.ends_with(" windows") || n == "app";
        dot << "  \"" << n << "\" [fillcolor=\"" << (windows ? "#fde3c8" : "#dceaf7") << "\"];\n";
    }
    for (const auto& [from, to] : edges) dot << "  \"" << from << "\" -> \"" << to << "\";\n";
    dot << "}\n";
    return dot.str();
}

TEST(IncludeRule, TheGraphInTheDocsIsCurrent) {
    const std::string graph = IncludeGraph();
    if (const char* out = std::getenv("VVC_WRITE_INCLUDE_GRAPH"); out && *out) {
        std::ofstream(out, std::ios::binary) << graph;
        return;
    }
    EXPECT_EQ(Slurp(kRoot / "docs" / "include-graph.dot"), graph)
        << "the include graph changed: run scripts/include-graph.sh and commit docs/include-graph.*";
}

}  // namespace
