// Checks that the developers' documents point at what exists: every path in
// backticks is a file or folder of the tree, and every name in backticks that
// a document attributes to a file is defined there. A name is attributed to a
// file (or a folder, meaning some file under it) by these forms:
//
//   `Name` in `file`, `A`, `B` and `C` at the top of `file`
//   `Name` (`file`), (`A`, `B`, `file`)
//   in a table, `file` (... `A` ... `B` ...): the names in the parentheses
//   a table row whose first cell is a file or folder: the names of the row
//   the table of units: `Unit` (`folder/`) | names in folder/Unit.*
//
// "Defined" is read off the text: a class, enum, namespace or macro of that
// name, a declaration (a type, then the name, then one of ( = { ; [ ,), an
// enumerator, a shell function or variable, or a file of that stem. A mere
// use does not count. It prints "DOC:LINE: what is missing" for each finding
// and exits 1 if there is any.
//
// Usage: check_docs ROOT DOC...
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Named in the documents but not part of the tree: what the program writes
// at run time, what an install puts under its prefix, and system folders.
const std::vector<std::string> NotOfTheTree = {
    "PelmarQuandle.dat", // the score board, in the player's working directory
    "bin/",              // install prefix
    "share/",            // install prefix
};

struct Segment {
    bool code = false;
    std::string text;
    int line = 0;
};

struct Finding {
    std::string doc;
    int line;
    std::string what;
};

std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool StartsWith(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }
bool EndsWith(const std::string& s, const std::string& p)
{
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

class Tree {
public:
    explicit Tree(fs::path root) : m_root(std::move(root))
    {
        for (auto it = fs::recursive_directory_iterator(m_root); it != fs::recursive_directory_iterator(); ++it) {
            const std::string name = it->path().filename().string();
            if (it->is_directory() && (name == ".git" || StartsWith(name, "build"))) {
                it.disable_recursion_pending();
                continue;
            }
            std::string rel = fs::relative(it->path(), m_root).generic_string();
            if (it->is_directory())
                rel += '/';
            m_paths.push_back(rel);
        }
        std::sort(m_paths.begin(), m_paths.end());
    }

    // The tree's paths that the document's `word` can mean: the path itself,
    // or one that ends in it (a file named without its folder), those under a
    // folder of `context` first. `<x>` and `*` stand for any part of a name.
    std::vector<std::string> Resolve(std::string word, const std::vector<std::string>& context) const
    {
        word = std::regex_replace(word, std::regex("<[^>]*>"), "*");
        const bool folder = EndsWith(word, "/");
        const std::regex pattern = Pattern(word);
        std::vector<std::string> exact, inContext, anywhere;
        for (const std::string& p : m_paths) {
            if (folder != EndsWith(p, "/"))
                continue;
            if (std::regex_match(p, pattern)) {
                exact.push_back(p);
                continue;
            }
            for (const std::string& c : context)
                if (StartsWith(p, c) && std::regex_match(p.substr(c.size()), pattern))
                    inContext.push_back(p);
            const auto slash = p.rfind('/', p.size() - (folder ? 2 : 1));
            if (slash != std::string::npos) {
                // Any tail of the path that starts after a slash.
                for (std::size_t at = 0; at != std::string::npos && at < p.size(); at = p.find('/', at + 1)) {
                    if (std::regex_match(p.substr(at + 1), pattern)) {
                        anywhere.push_back(p);
                        break;
                    }
                }
            }
        }
        if (!exact.empty())
            return exact;
        if (!inContext.empty())
            return inContext;
        return anywhere;
    }

    std::vector<std::string> FilesUnder(const std::string& folder) const
    {
        std::vector<std::string> files;
        for (const std::string& p : m_paths)
            if (StartsWith(p, folder) && !EndsWith(p, "/"))
                files.push_back(p);
        return files;
    }

    const std::vector<std::string>& Lines(const std::string& rel) const
    {
        auto found = m_lines.find(rel);
        if (found != m_lines.end())
            return found->second;
        std::vector<std::string> lines;
        std::ifstream in(m_root / rel, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (line.find('\0') != std::string::npos)
                return m_lines[rel] = {}; // binary: defines nothing
            lines.push_back(line);
        }
        return m_lines[rel] = std::move(lines);
    }

private:
    // A whole path's pattern, whose '*' matches within one name.
    static std::regex Pattern(const std::string& pattern)
    {
        std::string re;
        for (char c : pattern) {
            if (c == '*')
                re += "[^/]*";
            else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '/')
                re += c;
            else
                re += std::string("\\") + c;
        }
        return std::regex(re);
    }

    fs::path m_root;
    std::vector<std::string> m_paths;
    mutable std::map<std::string, std::vector<std::string>> m_lines;
};

const std::set<std::string> FileEndings = {".cpp", ".h", ".sh", ".md", ".txt", ".xml", ".desktop", ".6", ".supp",
    ".fingerprint", ".conf", ".png", ".u8", ".json", ".cmake", ".dat", ".lock"};

// The path a code span names, or "" when it names none: its first word, when
// that has a slash or a file's ending.
std::string PathOf(const std::string& code)
{
    std::istringstream words(code);
    std::string w;
    words >> w;
    if (w.empty() || w.find('=') != std::string::npos || w.find("::") != std::string::npos || StartsWith(w, "http"))
        return "";
    if (w.size() > 2 && ((w.front() == '"' && w.back() == '"') || (w.front() == '<' && w.back() == '>')))
        w = w.substr(1, w.size() - 2);
    if (StartsWith(w, "./"))
        w = w.substr(2);
    if (w.find('/') != std::string::npos)
        return w;
    const auto dot = w.rfind('.');
    if (dot != std::string::npos && dot > 0 && FileEndings.count(w.substr(dot)))
        return w;
    return "";
}

bool OutsideTheTree(const std::string& path)
{
    if (StartsWith(path, "/") || StartsWith(path, "build"))
        return true;
    for (const std::string& p : NotOfTheTree)
        if (StartsWith(path, p))
            return true;
    return false;
}

// A code span that is a name of the code: `Name`, `Class::Name`, `Name[1..4]`.
std::string NameOf(const std::string& code)
{
    static const std::regex name(R"(([A-Za-z_]\w*(?:::[A-Za-z_]\w*)*)(?:\[[^\]]*\])?)");
    std::smatch m;
    if (!std::regex_match(code, m, name))
        return "";
    return m[1];
}

std::string LastPart(const std::string& name)
{
    const auto at = name.rfind("::");
    return at == std::string::npos ? name : name.substr(at + 2);
}

std::string WithoutComment(const std::string& line, const std::string& file)
{
    const bool shell = EndsWith(file, ".sh") || EndsWith(file, "CMakeLists.txt") || EndsWith(file, ".cmake")
        || file.find('.') == std::string::npos;
    if (shell) {
        const auto hash = line.find('#');
        if (hash != std::string::npos && (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t'))
            return line.substr(0, hash);
        return line;
    }
    const auto slashes = line.find("//");
    return slashes == std::string::npos ? line : line.substr(0, slashes);
}

// The forms that define `n`, compiled once per name.
struct DefinitionForms {
    explicit DefinitionForms(const std::string& n) : name(n)
    {
        const std::string w = "\\b" + n + "\\b";
        for (const std::string& f : {
                 "\\b(class|struct|enum|union|namespace)\\s+((class|struct)\\s+)?" + w,
                 "#\\s*define\\s+" + w,
                 "\\busing\\s+" + w + "\\s*=",
                 "^\\s*" + n + "\\s*(=\\s*[^=;][^;]*)?,?\\s*$", // an enumerator
                 "\\benum\\b[^{]*\\{[^}]*" + w,
                 "^\\s*(function\\s+)?" + n + "\\s*\\(\\)",             // a shell function
                 "^\\s*(export\\s+|local\\s+|readonly\\s+)?" + n + "=", // a shell variable
                 "\\b(option|add_library|add_executable|set)\\(\\s*" + w,
                 "Q_PROPERTY\\(.*" + w,
             })
            forms.emplace_back(f);
        // A declaration: a type (a word, or a template's closing '>', with
        // any '*' or '&' on it), then the name, then what a declaration goes
        // on with.
        declaration = std::regex(R"((\b[A-Za-z_]\w*|\S>)[*&]*\s+(?:[A-Za-z_]\w*::)*)" + n + R"(\s*[(={;\[,])");
    }

    bool In(const std::string& raw, const std::string& file) const
    {
        const std::string line = WithoutComment(raw, file);
        if (line.find(name) == std::string::npos)
            return false;
        for (const std::regex& f : forms)
            if (std::regex_search(line, f))
                return true;
        static const std::set<std::string> notTypes = {"return", "new", "delete", "case", "else", "throw", "goto",
            "sizeof", "co_return", "co_yield", "and", "or", "not", "do", "emit", "if", "while", "for", "switch"};
        for (auto it = std::sregex_iterator(line.begin(), line.end(), declaration); it != std::sregex_iterator(); ++it)
            if (!notTypes.count((*it)[1].str()))
                return true;
        return false;
    }

    std::string name;
    std::vector<std::regex> forms;
    std::regex declaration;
};

class Checker {
public:
    Checker(const Tree& tree, std::string doc) : m_tree(tree), m_doc(std::move(doc)) {}

    void Path(const Segment& s, const std::vector<std::string>& context)
    {
        const std::string p = PathOf(s.text);
        if (p.empty() || OutsideTheTree(p))
            return;
        ++paths;
        Note(s.line, p);
        if (m_tree.Resolve(p, context).empty())
            Find(s.line, "`" + p + "`: no such file or folder in the tree");
    }

    // `name` must be defined in one of the files that `where` (a path of the
    // document) means, or be the stem of one.
    void Attributed(const Segment& name, const std::string& where, const std::vector<std::string>& context)
    {
        const std::string n = NameOf(name.text);
        if (n.empty() || !PathOf(name.text).empty())
            return;
        std::vector<std::string> files;
        for (const std::string& p : m_tree.Resolve(where, context)) {
            if (EndsWith(p, "/")) {
                const auto under = m_tree.FilesUnder(p);
                files.insert(files.end(), under.begin(), under.end());
            } else {
                files.push_back(p);
            }
        }
        if (files.empty())
            return; // the path itself is reported
        ++names;
        Note(name.line, n + " in " + where);
        if (DefinedIn(LastPart(n), files))
            return;
        Find(name.line, "`" + n + "` is not defined in `" + where + "`");
    }

    void Unit(const Segment& name, const std::vector<std::string>& stems)
    {
        const std::string n = NameOf(name.text);
        if (n.empty() || !PathOf(name.text).empty())
            return;
        std::vector<std::string> files;
        for (const std::string& stem : stems)
            for (const std::string& p : m_tree.FilesUnder(stem.substr(0, stem.rfind('/') + 1)))
                if (StartsWith(p, stem + "."))
                    files.push_back(p);
        ++names;
        Note(name.line, n + " in unit " + stems.front());
        if (DefinedIn(LastPart(n), files))
            return;
        std::string units;
        for (const std::string& s : stems)
            units += (units.empty() ? "`" : ", `") + s + ".*`";
        Find(name.line, "`" + n + "` is not defined in " + units);
    }

    const std::vector<Finding>& Findings() const { return m_findings; }
    int paths = 0; // checked, for the summary
    int names = 0;

private:
    bool DefinedIn(const std::string& n, const std::vector<std::string>& files) const
    {
        const DefinitionForms forms(n);
        for (const std::string& f : files) {
            const std::string base = f.substr(f.rfind('/') + 1);
            if (base.substr(0, base.find('.')) == n)
                return true;
            for (const std::string& line : m_tree.Lines(f))
                if (forms.In(line, f))
                    return true;
        }
        return false;
    }

    void Find(int line, const std::string& what) { m_findings.push_back({m_doc, line, what}); }
    // CHECK_DOCS_LIST=1 lists every pointer checked.
    void Note(int line, const std::string& what) const
    {
        static const bool list = std::getenv("CHECK_DOCS_LIST") != nullptr;
        if (list)
            std::cout << m_doc << ':' << line << ": " << what << '\n';
    }

    const Tree& m_tree;
    std::string m_doc;
    std::vector<Finding> m_findings;
};

// Splits a line of Markdown into text and code spans.
std::vector<Segment> Spans(const std::string& line, int number)
{
    std::vector<Segment> out;
    std::size_t at = 0;
    while (at < line.size()) {
        const auto open = line.find('`', at);
        if (open == std::string::npos) {
            out.push_back({false, line.substr(at), number});
            break;
        }
        const auto close = line.find('`', open + 1);
        if (close == std::string::npos) {
            out.push_back({false, line.substr(at), number});
            break;
        }
        if (open > at)
            out.push_back({false, line.substr(at, open - at), number});
        out.push_back({true, line.substr(open + 1, close - open - 1), number});
        at = close + 1;
    }
    return out;
}

bool IsPath(const Segment& s) { return s.code && !PathOf(s.text).empty(); }
bool IsName(const Segment& s) { return s.code && PathOf(s.text).empty() && !NameOf(s.text).empty(); }
std::string Squeezed(const std::string& text) { return std::regex_replace(text, std::regex("\\s+"), " "); }

// The attributions of running text: `A`, `B` in `file`; `A` (`file`);
// (`A`, `B`, `file`); and in a table's cell `file` (... `A` ...). Returns the
// names so given.
std::set<std::size_t> ProseAttributions(const std::vector<Segment>& s, Checker& check,
    const std::vector<std::string>& context, bool tableCell)
{
    std::set<std::size_t> given;
    const auto give = [&](std::size_t name, const std::string& where) {
        given.insert(name);
        check.Attributed(s[name], where, context);
    };
    // Walks back over a list of names joined by ", ", " and ", "/" from the
    // name at `last`, giving each to `where`; returns the text before the list.
    const auto list = [&](std::size_t last, const std::string& where) -> std::string {
        std::size_t i = last;
        for (;;) {
            give(i, where);
            if (i < 2 || s[i - 1].code || !IsName(s[i - 2]))
                return i == 0 || s[i - 1].code ? std::string() : Squeezed(s[i - 1].text);
            const std::string sep = Squeezed(s[i - 1].text);
            if (sep != ", " && sep != " and " && sep != "/" && sep != ", and ")
                return sep;
            i -= 2;
        }
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!IsPath(s[i]))
            continue;
        const std::string where = PathOf(s[i].text);
        const std::string before = i >= 1 && !s[i - 1].code ? Squeezed(s[i - 1].text) : std::string();
        const std::string after = i + 1 < s.size() && !s[i + 1].code ? Squeezed(s[i + 1].text) : std::string();
        if (i >= 2 && IsName(s[i - 2]) && (before == " in " || before == " at the top of "))
            list(i - 2, where);
        if (i >= 2 && IsName(s[i - 2]) && before == " (")
            give(i - 2, where);
        if (i >= 2 && IsName(s[i - 2]) && before == ", " && StartsWith(after, ")")) {
            list(i - 2, where);
        }
        if (tableCell && !EndsWith(where, "/") && (StartsWith(after, " (") || StartsWith(after, "("))) {
            int depth = 0;
            for (std::size_t j = i + 1; j < s.size(); ++j) {
                if (s[j].code) {
                    if (depth == 1 && IsName(s[j]))
                        give(j, where);
                    continue;
                }
                bool closed = false;
                for (char c : s[j].text) {
                    depth += c == '(';
                    depth -= c == ')';
                    if (c == ')' && depth == 0) {
                        closed = true;
                        break;
                    }
                }
                if (closed)
                    break;
            }
        }
    }
    return given;
}

std::vector<std::string> Cells(const std::string& row)
{
    std::vector<std::string> cells;
    std::string cur;
    bool code = false;
    for (std::size_t i = 1; i < row.size(); ++i) {
        const char c = row[i];
        if (c == '`')
            code = !code;
        if (c == '|' && !code) {
            cells.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    return cells;
}

void CheckDocument(const Tree& tree, const fs::path& root, const std::string& doc, std::vector<Finding>& all)
{
    std::ifstream in(root / doc);
    if (!in) {
        all.push_back({doc, 0, "cannot be read"});
        return;
    }
    Checker check(tree, doc);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);

    std::vector<Segment> block;
    const auto flush = [&] {
        for (const Segment& seg : block)
            if (seg.code)
                check.Path(seg, {});
        ProseAttributions(block, check, {}, false);
        block.clear();
    };

    bool fenced = false;
    bool unitTable = false;
    std::string unitFolder;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int number = int(i) + 1;
        const std::string line = lines[i];
        const std::string t = Trim(line);
        if (StartsWith(t, "```")) {
            flush();
            fenced = !fenced;
            continue;
        }
        if (fenced)
            continue;
        if (StartsWith(t, "|")) {
            flush();
            const auto cells = Cells(t);
            if (cells.empty() || StartsWith(Trim(cells[0]), "---"))
                continue;
            const bool header = i + 1 < lines.size() && StartsWith(Trim(lines[i + 1]), "|---");
            if (header) {
                unitTable = Trim(cells[0]) == "unit";
                unitFolder.clear();
                continue;
            }
            // The row's own folders and files, from its first cell.
            const auto first = Spans(cells[0], number);
            std::vector<std::string> rowPaths, stems;
            for (const Segment& seg : first)
                if (IsPath(seg))
                    rowPaths.push_back(PathOf(seg.text));
            if (unitTable) {
                for (const std::string& p : rowPaths)
                    unitFolder = p;
                for (const Segment& seg : first)
                    if (IsName(seg))
                        stems.push_back(unitFolder + seg.text);
            }
            std::vector<std::string> context;
            for (const std::string& p : rowPaths)
                if (EndsWith(p, "/"))
                    context.push_back(p);
            for (const Segment& seg : first)
                if (seg.code)
                    check.Path(seg, {});
            for (std::size_t c = 1; c < cells.size(); ++c) {
                const auto spans = Spans(cells[c], number);
                for (const Segment& seg : spans)
                    if (seg.code)
                        check.Path(seg, context);
                const auto given = ProseAttributions(spans, check, context, true);
                for (std::size_t k = 0; k < spans.size(); ++k) {
                    if (given.count(k) || !IsName(spans[k]))
                        continue;
                    if (!stems.empty())
                        check.Unit(spans[k], stems);
                    else if (!unitTable && rowPaths.size() == 1)
                        check.Attributed(spans[k], rowPaths[0], {});
                    else if (!unitTable)
                        for (const std::string& p : rowPaths) // folders: one of them
                            if (EndsWith(p, "/") && rowPaths.size() == 1)
                                check.Attributed(spans[k], p, {});
                }
            }
            continue;
        }
        unitTable = false;
        if (t.empty() || StartsWith(t, "#") || StartsWith(t, "- ") || std::regex_search(t, std::regex("^\\d+\\. ")))
            flush();
        if (t.empty() || StartsWith(t, "#"))
            continue;
        const auto spans = Spans(line, number);
        for (const Segment& seg : spans) {
            // Lines of a paragraph join with a space.
            if (!block.empty() && !block.back().code && !seg.code)
                block.back().text += " " + seg.text;
            else if (!block.empty() && !seg.code && seg.text.empty())
                continue;
            else
                block.push_back(seg);
        }
        if (!block.empty() && !block.back().code)
            block.back().text += " ";
        else
            block.push_back({false, " ", number});
    }
    flush();
    std::vector<Finding> found = check.Findings();
    std::stable_sort(found.begin(), found.end(), [](const Finding& a, const Finding& b) { return a.line < b.line; });
    all.insert(all.end(), found.begin(), found.end());
    std::cout << doc << ": " << check.paths << " paths and " << check.names << " names checked\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: check_docs ROOT DOC...\n";
        return 2;
    }
    const fs::path root = argv[1];
    const Tree tree(root);
    std::vector<Finding> findings;
    for (int i = 2; i < argc; ++i)
        CheckDocument(tree, root, argv[i], findings);
    for (const Finding& f : findings)
        std::cout << f.doc << ':' << f.line << ": " << f.what << '\n';
    if (!findings.empty()) {
        std::cout << findings.size() << " pointer(s) to nothing\n";
        return 1;
    }
    return 0;
}
