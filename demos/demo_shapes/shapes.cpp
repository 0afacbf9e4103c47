/*
 * Builds the demo's root item: a column of two rows with four tiles in each. The root holds the
 * common measures spacing, entryWidth and entryHeight as bound properties. Each tile is appended
 * to its row and then gets bindings for width, height and contentMargins, from which it works out
 * its own inner layout. No tile is given an x or y here; placing them is left to the rows.
 */
#include "demos/demo_shapes/shapes.h"

using Oru::Private::handleInternalCallWithScopeObject;
using Oru::Private::Items::ItemBase;

// There are 32 bindings: three for the root's measures, five for the column and rows, and three
// for each of the eight tiles. Members are initialised in the order the class declares them,
// whatever the order of this list, but each initialiser only passes a function address, so none
// depends on another being ready. A new tile needs its three entries here as well as its block in
// the body.
shapes::shapes()
    : spacing_binding(&handleInternalCallWithScopeObject<int, shapes, &shapes::spacing_binding>),
      entryWidth_binding(&handleInternalCallWithScopeObject<int, shapes, &shapes::entryWidth_binding>),
      entryHeight_binding(&handleInternalCallWithScopeObject<int, shapes, &shapes::entryHeight_binding>),
      column_padding_binding(&handleInternalCallWithScopeObject<int, shapes, &shapes::column_padding_binding>),
      row_spacing_binding(&handleInternalCallWithScopeObject<int, shapes, &shapes::row_spacing_binding>),
      row_padding_binding(&handleInternalCallWithScopeObject<int, shapes, &shapes::row_padding_binding>),
      row_2_spacing_binding(&handleInternalCallWithScopeObject<int, shapes, &shapes::row_2_spacing_binding>),
      row_2_padding_binding(&handleInternalCallWithScopeObject<int, shapes, &shapes::row_2_padding_binding>),
      fillrules_width_binding(&handleInternalCallWithScopeObject<int, shapes, &shapes::fillrules_width_binding>),
      fillrules_height_binding(&handleInternalCallWithScopeObject<int, shapes, &shapes::fillrules_height_binding>),
      fillrules_contentMargins_binding(
          &handleInternalCallWithScopeObject<int, shapes, &shapes::fillrules_contentMargins_binding>),
      joinstyles_width_binding(&handleInternalCallWithScopeObject<int, shapes, &shapes::joinstyles_width_binding>),
      joinstyles_height_binding(&handleInternalCallWithScopeObject<int, shapes, &shapes::joinstyles_height_binding>),
      joinstyles_contentMargins_binding(
          &handleInternalCallWithScopeObject<int, shapes, &shapes::joinstyles_contentMargins_binding>),
      capstyles_width_binding(&handleInternalCallWithScopeObject<int, shapes, &shapes::capstyles_width_binding>),
      capstyles_height_binding(&handleInternalCallWithScopeObject<int, shapes, &shapes::capstyles_height_binding>),
      capstyles_contentMargins_binding(
          &handleInternalCallWithScopeObject<int, shapes, &shapes::capstyles_contentMargins_binding>),
      quadraticcurve_width_binding(
          &handleInternalCallWithScopeObject<int, shapes, &shapes::quadraticcurve_width_binding>),
      quadraticcurve_height_binding(
          &handleInternalCallWithScopeObject<int, shapes, &shapes::quadraticcurve_height_binding>),
      quadraticcurve_contentMargins_binding(
          &handleInternalCallWithScopeObject<int, shapes, &shapes::quadraticcurve_contentMargins_binding>),
      cubiccurve_width_binding(&handleInternalCallWithScopeObject<int, shapes, &shapes::cubiccurve_width_binding>),
      cubiccurve_height_binding(&handleInternalCallWithScopeObject<int, shapes, &shapes::cubiccurve_height_binding>),
      cubiccurve_contentMargins_binding(
          &handleInternalCallWithScopeObject<int, shapes, &shapes::cubiccurve_contentMargins_binding>),
      arcdirection_width_binding(&handleInternalCallWithScopeObject<int, shapes, &shapes::arcdirection_width_binding>),
      arcdirection_height_binding(
          &handleInternalCallWithScopeObject<int, shapes, &shapes::arcdirection_height_binding>),
      arcdirection_contentMargins_binding(
          &handleInternalCallWithScopeObject<int, shapes, &shapes::arcdirection_contentMargins_binding>),
      largesmallarc_width_binding(
          &handleInternalCallWithScopeObject<int, shapes, &shapes::largesmallarc_width_binding>),
      largesmallarc_height_binding(
          &handleInternalCallWithScopeObject<int, shapes, &shapes::largesmallarc_height_binding>),
      largesmallarc_contentMargins_binding(
          &handleInternalCallWithScopeObject<int, shapes, &shapes::largesmallarc_contentMargins_binding>),
      arcrotation_width_binding(&handleInternalCallWithScopeObject<int, shapes, &shapes::arcrotation_width_binding>),
      arcrotation_height_binding(&handleInternalCallWithScopeObject<int, shapes, &shapes::arcrotation_height_binding>),
      arcrotation_contentMargins_binding(
          &handleInternalCallWithScopeObject<int, shapes, &shapes::arcrotation_contentMargins_binding>)
{
    // Installed before the root has its size. That works because a binding is evaluated again when
    // a property it has read changes, so the formulas need not wait for their inputs.
    spacing.setBindingImpl(&spacing_binding);
    entryWidth.setBindingImpl(&entryWidth_binding);
    entryHeight.setBindingImpl(&entryHeight_binding);
    // The root's size is a pair of plain values, so nothing else in this constructor can alter it.
    width.setValue(800);
    height.setValue(480);

    ItemBase::appendChild(this, &column);
    // The column gets padding but no spacing of its own here, while both rows get both.
    column.padding.setBindingImpl(&column_padding_binding);

    // The order of the appendChild calls fixes the order of the children, so moving a tile's block
    // moves the tile within its row.
    ItemBase::appendChild(&column, &row);
    row.spacing.setBindingImpl(&row_spacing_binding);
    row.padding.setBindingImpl(&row_padding_binding);

    // The tiles are members, so their constructors have finished and their inner items exist
    // before this body runs. The sizes bound here reach those items through the tiles' own
    // bindings.
    ItemBase::appendChild(&row, &fillrules);
    fillrules.width.setBindingImpl(&fillrules_width_binding);
    fillrules.height.setBindingImpl(&fillrules_height_binding);
    fillrules.contentMargins.setBindingImpl(&fillrules_contentMargins_binding);

    // In JoinStyles the width is used to centre the grey rectangle and contentMargins becomes its
    // y, so a margin of 10 puts the rectangle 10 below the tile's top.
    ItemBase::appendChild(&row, &joinstyles);
    joinstyles.width.setBindingImpl(&joinstyles_width_binding);
    joinstyles.height.setBindingImpl(&joinstyles_height_binding);
    joinstyles.contentMargins.setBindingImpl(&joinstyles_contentMargins_binding);

    ItemBase::appendChild(&row, &capstyles);
    capstyles.width.setBindingImpl(&capstyles_width_binding);
    capstyles.height.setBindingImpl(&capstyles_height_binding);
    capstyles.contentMargins.setBindingImpl(&capstyles_contentMargins_binding);

    // The animation in QuadraticCurve is switched on in its constructor, before the tile has a
    // size from here. Its end points are bindings, so they follow once the width and height
    // arrive.
    ItemBase::appendChild(&row, &quadraticcurve);
    quadraticcurve.width.setBindingImpl(&quadraticcurve_width_binding);
    quadraticcurve.height.setBindingImpl(&quadraticcurve_height_binding);
    quadraticcurve.contentMargins.setBindingImpl(&quadraticcurve_contentMargins_binding);

    // The second row has binding objects of its own for spacing and padding instead of borrowing
    // those of the first, as each binding object is attached to a single property.
    ItemBase::appendChild(&column, &row_2);
    row_2.spacing.setBindingImpl(&row_2_spacing_binding);
    row_2.padding.setBindingImpl(&row_2_padding_binding);

    // These four tiles follow the same pattern as the first row, with row_2 as the parent.
    ItemBase::appendChild(&row_2, &cubiccurve);
    cubiccurve.width.setBindingImpl(&cubiccurve_width_binding);
    cubiccurve.height.setBindingImpl(&cubiccurve_height_binding);
    cubiccurve.contentMargins.setBindingImpl(&cubiccurve_contentMargins_binding);

    ItemBase::appendChild(&row_2, &arcdirection);
    arcdirection.width.setBindingImpl(&arcdirection_width_binding);
    arcdirection.height.setBindingImpl(&arcdirection_height_binding);
    arcdirection.contentMargins.setBindingImpl(&arcdirection_contentMargins_binding);

    // The two arcs inside LargeSmallArc come from a repeater and reach the tile through a stored
    // pointer. Their centring and scale read the tile's rectangle and shapeScale, so both copies
    // follow a change of size made here.
    ItemBase::appendChild(&row_2, &largesmallarc);
    largesmallarc.width.setBindingImpl(&largesmallarc_width_binding);
    largesmallarc.height.setBindingImpl(&largesmallarc_height_binding);
    largesmallarc.contentMargins.setBindingImpl(&largesmallarc_contentMargins_binding);

    // The last tile closes the second row at four, matching the first. A ninth would also have to
    // be allowed for in the width formulas if it is to share a row.
    ItemBase::appendChild(&row_2, &arcrotation);
    arcrotation.width.setBindingImpl(&arcrotation_width_binding);
    arcrotation.height.setBindingImpl(&arcrotation_height_binding);
    arcrotation.contentMargins.setBindingImpl(&arcrotation_contentMargins_binding);
}

// Rows and tiles are members handed to appendChild by address, so they are destroyed with the root
// and must not be deleted separately.
shapes::~shapes() {}
