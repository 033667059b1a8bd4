/*
 * Turns a product's blocks of labels into a count and into one list of corners in reading order.
 */
#include "core/sheet/LabelTemplate.h"

#include <algorithm>

int LabelTemplate::LabelsPerSheet() const {
    int labels = 0;
    for (const Grid& grid : grids) {
        labels += grid.columns * grid.rows;
    }
    return labels;
}

std::vector<LabelTemplate::Corner> LabelTemplate::Corners() const {
    std::vector<Corner> corners;
    for (const Grid& grid : grids) {
        for (int row = 0; row < grid.rows; ++row) {
            for (int column = 0; column < grid.columns; ++column) {
                corners.push_back({grid.x0 + column * grid.dx, grid.y0 + row * grid.dy});
            }
        }
    }
    // Blocks may interleave: labels are counted as the eye reads the sheet.
    std::stable_sort(corners.begin(), corners.end(), [](const Corner& a, const Corner& b) {
        // Heights less than 0.01 mm apart count as one row, so (10, 50.005) comes before (80, 50)
        // although it lies lower.
        return a.y < b.y - 0.01 || (a.y < b.y + 0.01 && a.x < b.x - 0.01);
    });
    return corners;
}
