#pragma once

#include <gtk/gtk.h>

/// The table of targets GTK's clipboard calls take, built from a target list
/// and freed with it.
class GtkTargetTable {
public:
    /// Takes its entries from `list`, which stays the caller's.
    explicit GtkTargetTable(GtkTargetList* list);
    ~GtkTargetTable();

    GtkTargetTable(const GtkTargetTable&) = delete;
    GtkTargetTable& operator=(const GtkTargetTable&) = delete;

    const GtkTargetEntry* Entries() const { return m_entries; }
    guint Count() const { return static_cast<guint>(m_count); }

private:
    GtkTargetEntry* m_entries = nullptr;
    gint m_count = 0;
};
