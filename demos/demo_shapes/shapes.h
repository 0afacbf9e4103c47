// The root of the shapes demo, written out by hand as the UI compiler would
// emit it. Its items, one per line, children indented under their parent:
//
//   Rectangle (the root) — 800 × 480; own ints spacing = width × 5 / 800.0,
//                          entryWidth = width × 0.25 − 2 × spacing,
//                          entryHeight = height × 0.5 − 2 × spacing
//     Column — padding spacing
//       Row — spacing and padding the root's spacing
//         FillRules — entryWidth × entryHeight, contentMargins spacing
//         JoinStyles — the same
//         CapStyles — the same
//         QuadraticCurve — the same
//       Row — spacing and padding the root's spacing
//         CubicCurve — entryWidth × entryHeight, contentMargins spacing
//         ArcDirection — the same
//         LargeSmallArc — the same
//         ArcRotation — the same
#pragma once

#include "demos/demo_shapes/fillrules.h"
#include "demos/demo_shapes/joinstyles.h"
#include "demos/demo_shapes/capstyles.h"
#include "demos/demo_shapes/quadraticcurve.h"
#include "demos/demo_shapes/cubiccurve.h"
#include "demos/demo_shapes/arcdirection.h"
#include "demos/demo_shapes/largesmallarc.h"
#include "demos/demo_shapes/arcrotation.h"
#include "runtime/core/binding.h"
#include "runtime/core/property.h"
#include "runtime/items/layoutitem.h"
#include "runtime/items/rectangle.h"

// Lays out eight tiles in two rows of four and keeps their size in step with the root. Width
// drives spacing, width and spacing drive entryWidth, and height and spacing drive entryHeight;
// the tiles take their size and margins from these three ints, so a resize reaches them through
// bindings. Each functor computes one expression from the root, and a Binding member stands for
// each property that takes the result. The bindings are declared after the properties and items,
// so they are destroyed first, while what they read still exists.
class shapes : public Oru::Private::Items::Rectangle
{
public:
    shapes();
    ~shapes() override;

    Oru::Property<int> spacing;
    // At width 800 four tiles and three gaps take 4 × 190 + 3 × 5 = 775, which leaves 25 for the
    // 20 of padding at the two sides.
    Oru::Property<int> entryWidth;
    // At height 480 this is 230, so the second row of tiles starts at 250 and ends exactly at the
    // bottom edge.
    Oru::Property<int> entryHeight;

    class column_Column : public Oru::Private::Items::Column
    {
    public:
        ~column_Column() override {}
    };
    class row_Row : public Oru::Private::Items::Row
    {
    public:
        ~row_Row() override {}
    };
    class row_2_Row : public Oru::Private::Items::Row
    {
    public:
        ~row_2_Row() override {}
    };
    class fillrules_FillRules : public FillRules
    {
    public:
        ~fillrules_FillRules() override {}
    };
    class joinstyles_JoinStyles : public JoinStyles
    {
    public:
        ~joinstyles_JoinStyles() override {}
    };
    class capstyles_CapStyles : public CapStyles
    {
    public:
        ~capstyles_CapStyles() override {}
    };
    class quadraticcurve_QuadraticCurve : public QuadraticCurve
    {
    public:
        ~quadraticcurve_QuadraticCurve() override {}
    };
    class cubiccurve_CubicCurve : public CubicCurve
    {
    public:
        ~cubiccurve_CubicCurve() override {}
    };
    class arcdirection_ArcDirection : public ArcDirection
    {
    public:
        ~arcdirection_ArcDirection() override {}
    };
    class largesmallarc_LargeSmallArc : public LargeSmallArc
    {
    public:
        ~largesmallarc_LargeSmallArc() override {}
    };
    class arcrotation_ArcRotation : public ArcRotation
    {
    public:
        ~arcrotation_ArcRotation() override {}
    };

    // The items are held by value in tree order and destroyed in reverse, so the tiles go before
    // the row they stand in, and the rows before the column.
    column_Column column;
    row_Row row;
    fillrules_FillRules fillrules;
    joinstyles_JoinStyles joinstyles;
    capstyles_CapStyles capstyles;
    quadraticcurve_QuadraticCurve quadraticcurve;
    row_2_Row row_2;
    cubiccurve_CubicCurve cubiccurve;
    arcdirection_ArcDirection arcdirection;
    largesmallarc_LargeSmallArc largesmallarc;
    arcrotation_ArcRotation arcrotation;

    struct spacing_bindingFunctor {
        // The cast drops the fraction: width 1000 gives 6.25 and so 6, width 150 gives 0.9375 and
        // so 0.
        int operator()(shapes *scope) const { return static_cast<int>(scope->width.value() * 5 / 800.0); }
    };
    struct entryWidth_bindingFunctor {
        int operator()(shapes *scope) const
        {
            // Subtracts the spacing already cut to an int: at width 1000 this is 250 − 2 × 6 =
            // 238, where the exact 6.25 would lead to 237.
            return static_cast<int>(scope->width.value() * 0.25 - 2 * scope->spacing.value());
        }
    };
    struct entryHeight_bindingFunctor {
        int operator()(shapes *scope) const
        {
            // Spacing follows the width, so widening alone makes the tiles lower: 1000 × 480 gives
            // 240 − 12 = 228 instead of 230.
            return static_cast<int>(scope->height.value() * 0.5 - 2 * scope->spacing.value());
        }
    };
    // Shared by the padding, row spacing and contentMargins bindings below, so a change here moves
    // all of them together.
    struct spacing_readFunctor {
        int operator()(shapes *scope) const { return scope->spacing.value(); }
    };
    struct entryWidth_readFunctor {
        int operator()(shapes *scope) const { return scope->entryWidth.value(); }
    };
    struct entryHeight_readFunctor {
        int operator()(shapes *scope) const { return scope->entryHeight.value(); }
    };

    // The second template argument matches the number of properties the functor reads: one for
    // width alone, two where spacing is read as well. Keep the two in step when a functor changes.
    Oru::Private::Binding<spacing_bindingFunctor, 1> spacing_binding;
    Oru::Private::Binding<entryWidth_bindingFunctor, 2> entryWidth_binding;
    Oru::Private::Binding<entryHeight_bindingFunctor, 2> entryHeight_binding;
    Oru::Private::Binding<spacing_readFunctor, 1> column_padding_binding;
    Oru::Private::Binding<spacing_readFunctor, 1> row_spacing_binding;
    Oru::Private::Binding<spacing_readFunctor, 1> row_padding_binding;
    // The column has a padding binding but none for spacing. The gap between the two rows of tiles
    // is therefore made of the rows' own paddings: 240 to 250 at 800 × 480.
    Oru::Private::Binding<spacing_readFunctor, 1> row_2_spacing_binding;
    Oru::Private::Binding<spacing_readFunctor, 1> row_2_padding_binding;
    // From here on each tile has three bindings. They share functor types but are separate
    // members, one for each target property.
    Oru::Private::Binding<entryWidth_readFunctor, 1> fillrules_width_binding;
    Oru::Private::Binding<entryHeight_readFunctor, 1> fillrules_height_binding;
    Oru::Private::Binding<spacing_readFunctor, 1> fillrules_contentMargins_binding;
    Oru::Private::Binding<entryWidth_readFunctor, 1> joinstyles_width_binding;
    Oru::Private::Binding<entryHeight_readFunctor, 1> joinstyles_height_binding;
    Oru::Private::Binding<spacing_readFunctor, 1> joinstyles_contentMargins_binding;
    Oru::Private::Binding<entryWidth_readFunctor, 1> capstyles_width_binding;
    Oru::Private::Binding<entryHeight_readFunctor, 1> capstyles_height_binding;
    Oru::Private::Binding<spacing_readFunctor, 1> capstyles_contentMargins_binding;
    Oru::Private::Binding<entryWidth_readFunctor, 1> quadraticcurve_width_binding;
    Oru::Private::Binding<entryHeight_readFunctor, 1> quadraticcurve_height_binding;
    Oru::Private::Binding<spacing_readFunctor, 1> quadraticcurve_contentMargins_binding;
    Oru::Private::Binding<entryWidth_readFunctor, 1> cubiccurve_width_binding;
    Oru::Private::Binding<entryHeight_readFunctor, 1> cubiccurve_height_binding;
    Oru::Private::Binding<spacing_readFunctor, 1> cubiccurve_contentMargins_binding;
    Oru::Private::Binding<entryWidth_readFunctor, 1> arcdirection_width_binding;
    Oru::Private::Binding<entryHeight_readFunctor, 1> arcdirection_height_binding;
    Oru::Private::Binding<spacing_readFunctor, 1> arcdirection_contentMargins_binding;
    Oru::Private::Binding<entryWidth_readFunctor, 1> largesmallarc_width_binding;
    Oru::Private::Binding<entryHeight_readFunctor, 1> largesmallarc_height_binding;
    Oru::Private::Binding<spacing_readFunctor, 1> largesmallarc_contentMargins_binding;
    Oru::Private::Binding<entryWidth_readFunctor, 1> arcrotation_width_binding;
    Oru::Private::Binding<entryHeight_readFunctor, 1> arcrotation_height_binding;
    Oru::Private::Binding<spacing_readFunctor, 1> arcrotation_contentMargins_binding;
};
