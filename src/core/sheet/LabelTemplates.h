#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/sheet/LabelTemplate.h"
#include "core/util/Result.h"

/// The label database as read from one folder of glabels-data's XML files
/// (libxml2): every product, equivalent parts resolved to their originals'
/// labels under their own names.
class LabelTemplates {
public:
    /// The database in the first `libglabels-3.0/templates` folder holding
    /// `paper-sizes.xml` under $XDG_DATA_DIRS (by default /usr/local/share
    /// and /usr/share). Fails, saying where it looked, when there is none,
    /// or with the file, line and reason where one cannot be read.
    static Result<LabelTemplates> Load();
    /// The database in `folder`.
    static Result<LabelTemplates> LoadFrom(const std::string& folder);

    /// The product named "BRAND PART", in any case and spacing. Fails with
    /// the nearest names the database holds.
    Result<LabelTemplate> Find(const std::string& name) const;
    /// The products whose name or description holds `text` (any case),
    /// by name; all of them for an empty text.
    std::vector<const LabelTemplate*> Matching(const std::string& text) const;
    /// Up to `count` names nearest `name`: those holding it first, then by
    /// the fewest letters to change.
    std::vector<std::string> Nearest(const std::string& name, std::size_t count) const;

    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
    std::vector<LabelTemplate> m_templates;       // by name
    std::map<std::string, std::string> m_broken;  // why, by name as typed
};
