/*
 * Finds the label database's folder, loads it into a list sorted by name, and answers lookups on
 * that list. Load picks the folder and LoadFrom does the reading: paper sizes first, then the
 * product files in order, then the equivalents, which need the products of all files. Names are
 * compared through Key, both when the database is built and when it is searched, so the two sides
 * must keep using the same form. A failed Find explains itself from the broken products or,
 * failing that, from Nearest.
 */
#include "core/sheet/LabelTemplates.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>

#include "core/sheet/LabelTemplateXml.h"
#include "core/util/Printable.h"

namespace {

/// A name as people may type it: lower case, one space between words.
std::string Key(const std::string& name) {
    std::string key;
    for (const char c : name) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            // Leading blanks add nothing and a run of them adds one space, so at most one is left
            // over at the end: "  Avery   L7160 " becomes "avery l7160".
            if (!key.empty() && key.back() != ' ') {
                key += ' ';
            }
        } else {
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (!key.empty() && key.back() == ' ') {
        key.pop_back();
    }
    return key;
}

/// How many letters to insert, drop or change to make `a` into `b`.
std::size_t Distance(const std::string& a, const std::string& b) {
    // One row of the edit-distance table is enough: after round `i`, row[j] is the cost of turning
    // the first `i` letters of `a` into the first `j` of `b`.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] is saved before it is overwritten, as the next column needs it as its
            // diagonal.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

struct DirClose {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

/// The folder's XML files, by name.
Result<std::vector<std::string>> XmlFiles(const std::string& folder) {
    const std::unique_ptr<DIR, DirClose> dir(::opendir(folder.c_str()));
    if (!dir) {
        return Result<std::vector<std::string>>::Failure("cannot read " + Quoted(folder));
    }
    std::vector<std::string> files;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        // The size test keeps the subtraction from wrapping and leaves out a file named just
        // ".xml". The paper sizes are no products, and LoadFrom reads them by themselves.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0 &&
            name != "paper-sizes.xml") {
            files.push_back(folder + "/" + name);
        }
    }
    // readdir promises no order; sorting makes the choice between two definitions of one name the
    // same on every machine.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

Result<LabelTemplates> LabelTemplates::Load() {
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    const std::string list =
        dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        end = end == std::string::npos ? list.size() : end;
        std::string folder = list.substr(start, end - start);
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        folder += "/libglabels-3.0/templates";
        // Relative entries are passed over. The first folder with the paper list is final: if
        // LoadFrom fails there, later entries are not tried.
        if (folder[0] == '/' && ::access((folder + "/paper-sizes.xml").c_str(), F_OK) == 0) {
            return LoadFrom(folder);
        }
        start = end + 1;
    }
    return Result<LabelTemplates>::Failure(
        "the label database is missing: no libglabels-3.0/templates/paper-sizes.xml under " +
        Quoted(list) + " (Debian's package glabels-data holds it)");
}

Result<LabelTemplates> LabelTemplates::LoadFrom(const std::string& folder) {
    const std::string cannot = "cannot read the label database: ";
    const Result<LabelTemplateXml::Papers> papers =
        LabelTemplateXml::ReadPapers(folder + "/paper-sizes.xml");
    if (!papers) {
        return Result<LabelTemplates>::Failure(cannot + papers.Reason());
    }
    const Result<std::vector<std::string>> files = XmlFiles(folder);
    if (!files) {
        return Result<LabelTemplates>::Failure(cannot + files.Reason());
    }
    // The first definition of a name stands, as files are read in order.
    std::map<std::string, LabelTemplate> byKey;
    std::map<std::string, std::string> broken;
    std::vector<LabelTemplateXml::Products::Equivalent> equivalents;
    for (const std::string& file : files.Value()) {
        Result<LabelTemplateXml::Products> products =
            LabelTemplateXml::ReadProducts(file, papers.Value());
        if (!products) {
            return Result<LabelTemplates>::Failure(cannot + products.Reason());
        }
        for (LabelTemplate& t : products.Value().defined) {
            // emplace leaves an existing entry alone. The key is complete before the call, and `t`
            // is moved from only inside it, so its name is still whole when read.
            byKey.emplace(Key(t.Name()), std::move(t));
        }
        for (const auto& b : products.Value().broken) {
            broken.emplace(Key(b.name), b.reason);
        }
        equivalents.insert(equivalents.end(), products.Value().equivalents.begin(),
                           products.Value().equivalents.end());
    }
    // Equivalents are resolved in reading order against what the map holds by then, including
    // equivalents added earlier in this loop. One whose original is not there is left out, and one
    // whose name is already defined changes nothing.
    for (const auto& e : equivalents) {
        const auto original = byKey.find(Key(e.names.brand + " " + e.original));
        if (original == byKey.end()) {
            continue;
        }
        LabelTemplate t = original->second;
        t.brand = e.names.brand;
        t.part = e.names.part;
        if (!e.names.description.empty()) {
            t.description = e.names.description;
        }
        byKey.emplace(Key(t.Name()), std::move(t));
    }
    LabelTemplates db;
    db.m_folder = folder;
    // The map is walked by key, which gives m_templates its order by name.
    for (auto& [key, t] : byKey) {
        db.m_templates.push_back(std::move(t));
    }
    db.m_broken = std::move(broken);
    return db;
}

Result<LabelTemplate> LabelTemplates::Find(const std::string& name) const {
    const std::string key = Key(name);
    for (const LabelTemplate& t : m_templates) {
        if (Key(t.Name()) == key) {
            return t;
        }
    }
    // Asked only after the usable products, so a name that is broken in one file and defined in
    // another is still found.
    const auto broken = m_broken.find(key);
    if (broken != m_broken.end()) {
        return Result<LabelTemplate>::Failure("the label template " + Quoted(name) +
                                              " cannot be used: " + broken->second);
    }
    std::string nearest;
    for (const std::string& n : Nearest(name, 5)) {
        nearest += (nearest.empty() ? "" : ", ") + Quoted(n);
    }
    return Result<LabelTemplate>::Failure("no label template " + Quoted(name) + " in " +
                                          Quoted(m_folder) +
                                          (nearest.empty() ? "" : "; nearest: " + nearest));
}

// The pointers lead into m_templates and hold only as long as this object lives unchanged. An
// empty text matches everything, since find gives 0 for it in any string.
std::vector<const LabelTemplate*> LabelTemplates::Matching(const std::string& text) const {
    const std::string key = Key(text);
    std::vector<const LabelTemplate*> found;
    for (const LabelTemplate& t : m_templates) {
        if (Key(t.Name()).find(key) != std::string::npos ||
            Key(t.description).find(key) != std::string::npos) {
            found.push_back(&t);
        }
    }
    return found;
}

std::vector<std::string> LabelTemplates::Nearest(const std::string& name, std::size_t count) const {
    const std::string key = Key(name);
    std::vector<std::pair<std::size_t, const LabelTemplate*>> ranked;
    for (const LabelTemplate& t : m_templates) {
        const std::string other = Key(t.Name());
        const bool holds = !key.empty() && other.find(key) != std::string::npos;
        // Names holding the key rank 0, and the added 1 keeps all others behind them. For "l7160",
        // "Avery L7160" ranks 0 although six letters are missing, while "Avery L7163" ranks 1 + 7
        // = 8. An empty key is held by no name here, so the shortest names come first.
        ranked.emplace_back(holds ? 0 : 1 + Distance(key, other), &t);
    }
    // partial_sort needs its middle within the range, and `count` may exceed the number of
    // products.
    const std::size_t kept = std::min(count, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(kept),
                      ranked.end(), [](const auto& a, const auto& b) {
                          return a.first < b.first ||
                                 (a.first == b.first && a.second->Name() < b.second->Name());
                      });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kept; ++i) {
        names.push_back(ranked[i].second->Name());
    }
    return names;
}
