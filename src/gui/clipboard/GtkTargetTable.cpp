/*
 * Flattens a target list into GTK's array, freed with its reported count.
 */
#include "gui/clipboard/GtkTargetTable.h"

GtkTargetTable::GtkTargetTable(GtkTargetList* list) {
    m_entries = gtk_target_table_new_from_list(list, &m_count);
}

GtkTargetTable::~GtkTargetTable() {
    gtk_target_table_free(m_entries, m_count);
}
