// The component class the UI compiler emits for a small toolbar component,
// written out by hand (header only, as the test build takes its sources by
// pattern). Its items, one per line, children indented under their parent:
//
//   Item (the root) — 200 × 100; own ints ticks 0 and barHeight 12, barHeight
//                     becomes 16 once the root is complete
//     Row toolbar — spacing 4
//       Item — 10 × 10
//       Item — width 20, height barHeight
//     Item panel — from toolbar's right edge to the root's right edge; height 10, then
//                  bound to toolbar's height (the binding replaces the value)
//     Timer timer — every 100 ms; each tick adds 1 to ticks
#pragma once

#include "runtime/core/binding.h"
#include "runtime/core/componentattached.h"
#include "runtime/core/property.h"
#include "runtime/core/signal.h"
#include "runtime/core/stringvalue.h"
#include "runtime/core/timer.h"
#include "runtime/items/anchorsbinding.h"
#include "runtime/items/item.h"
#include "runtime/items/layoutitem.h"

// Being static in a header, this gives each source file that includes it a separate copy.
static Oru::Private::String oruCurrentFileDir = Oru::Private::String::fromLatin1(".", 1);

// The root item holds the whole component by value: child items, bindings, slots and the timer are
// members, and the constructor wires them together. Functors and slots are handed the root as
// their scope and reach the other items through it. The bindings are declared after the items they
// serve, so they are destroyed before them.
class toolbar_demo : public Oru::Private::Items::Item
{
public:
    toolbar_demo();
    ~toolbar_demo() override;

    Oru::Property<int> ticks;
    Oru::Property<int> barHeight;

    class toolbar_Row : public Oru::Private::Items::Row
    {
    public:
        ~toolbar_Row() override {}
    };
    class item__Item : public Oru::Private::Items::Item
    {
    public:
        ~item__Item() override {}
    };
    class item__2_Item : public Oru::Private::Items::Item
    {
    public:
        ~item__2_Item() override {}
    };
    class panel_Item : public Oru::Private::Items::Item
    {
    public:
        ~panel_Item() override {}
    };
    class timer_Timer : public Oru::Private::Items::Timer
    {
    public:
        ~timer_Timer() override {}
    };

    toolbar_Row toolbar;
    item__Item item_;
    item__2_Item item__2;
    panel_Item panel;
    timer_Timer timer;

    // Gives 12 after construction and 16 once the completed handler has run. The result also
    // decides the toolbar's height, because this item is then the taller of the two in the row.
    struct item__2_height_bindingFunctor {
        int operator()(toolbar_demo *scope) const { return scope->barHeight.value(); }
    };
    struct panel_x_bindingFunctor {
        int operator()(toolbar_demo *scope) const
        {
            // The toolbar's right edge is its x plus its width. With the toolbar at x 0 and laid
            // out to 10 + 4 + 20 = 34, the line lies at 34.
            return Oru::Private::Items::ItemBase::AnchorLine{
                &scope->toolbar, scope->toolbar.x.value() + scope->toolbar.width.value(), scope->toolbar.width.value()}
                .valueFor(&scope->panel);
        }
    };
    struct panel_width_bindingFunctor {
        Oru::Private::Items::AnchorLines operator()(toolbar_demo *scope) const
        {
            using AnchorLine = Oru::Private::Items::ItemBase::AnchorLine;
            // This yields two edges instead of a finished width: the toolbar's right edge and the
            // root's right edge. Each is passed through valueFor for the panel, together with the
            // item it belongs to.
            Oru::Private::Items::AnchorLines lines;
            lines.hasFirst = true;
            lines.first = AnchorLine{&scope->toolbar, scope->toolbar.x.value() + scope->toolbar.width.value(),
                                     scope->toolbar.width.value()}
                              .valueFor(&scope->panel);
            lines.hasSecond = true;
            // The root's edge starts from the root's own x, so it is measured in the frame of the
            // root's parent, while the toolbar's edge is measured inside the root.
            lines.second = AnchorLine{scope, scope->x.value() + scope->width.value(), scope->width.value()}.valueFor(
                &scope->panel);
            return lines;
        }
    };
    struct panel_height_bindingFunctor {
        // This follows the row's height, which is that of its tallest child: 12 at first, 16 after
        // completion.
        int operator()(toolbar_demo *scope) const { return scope->toolbar.height.value(); }
    };

    Oru::Private::Binding<item__2_height_bindingFunctor, 1> item__2_height_binding;
    Oru::Private::Binding<panel_x_bindingFunctor, 2> panel_x_binding;
    Oru::Private::Items::AnchorsBinding<panel_width_bindingFunctor> panel_width_binding;
    Oru::Private::Binding<panel_height_bindingFunctor, 1> panel_height_binding;

    static void timer_onTriggered_binding_slot(toolbar_demo *scope) { scope->ticks.setValue(scope->ticks.value() + 1); }
    Oru::Private::Slot<toolbar_demo, void()> timer_onTriggered_slot;

    static void ComponentAttachedType_node_onCompleted_binding_slot(toolbar_demo *scope)
    {
        // The constructor only connects this handler, so barHeight stays 12 until completed is
        // emitted. The change then passes through item__2's height and the toolbar's height to the
        // panel's height.
        scope->barHeight.setValue(16);
    }
    Oru::Private::ComponentAttachedType ComponentAttachedType_node;
    Oru::Private::Slot<toolbar_demo, void()> ComponentAttachedType_node_onCompleted_slot;
};

// Each binding is given a function instantiated with a pointer to that same member, so the member
// named in the template arguments must match the one being initialised. The definition is inline
// because the header may be included by several source files.
inline toolbar_demo::toolbar_demo()
    : item__2_height_binding(
          &Oru::Private::handleInternalCallWithScopeObject<int, toolbar_demo, &toolbar_demo::item__2_height_binding>),
      panel_x_binding(
          &Oru::Private::handleInternalCallWithScopeObject<int, toolbar_demo, &toolbar_demo::panel_x_binding>),
      panel_width_binding(&Oru::Private::Items::AnchorsBinding<panel_width_bindingFunctor>::callFunction<
                          toolbar_demo, &toolbar_demo::panel_width_binding>),
      panel_height_binding(
          &Oru::Private::handleInternalCallWithScopeObject<int, toolbar_demo, &toolbar_demo::panel_height_binding>),
      timer_onTriggered_slot(this, &toolbar_demo::timer_onTriggered_binding_slot),
      ComponentAttachedType_node_onCompleted_slot(this,
                                                  &toolbar_demo::ComponentAttachedType_node_onCompleted_binding_slot)
{
    using Oru::Private::Items::ItemBase;

    timer.triggered.connect(timer_onTriggered_slot);
    ComponentAttachedType_node.completed.connect(ComponentAttachedType_node_onCompleted_slot);

    // Plain values are set before any binding that reads them is installed, so no binding can see
    // barHeight or the root's width before they have their starting values.
    ticks.setValue(0);
    barHeight.setValue(12);
    width.setValue(200);
    height.setValue(100);

    ItemBase::appendChild(this, &toolbar);
    toolbar.spacing.setValue(4);

    // The order of the appendChild calls is the order in the row: item_ comes first at 0, and
    // item__2 follows at 10 + 4 = 14.
    ItemBase::appendChild(&toolbar, &item_);
    item_.width.setValue(10);
    item_.height.setValue(10);

    ItemBase::appendChild(&toolbar, &item__2);
    item__2.width.setValue(20);
    item__2.height.setBindingImpl(&item__2_height_binding);

    ItemBase::appendChild(this, &panel);
    panel.x.setBindingImpl(&panel_x_binding);
    panel.width.setBindingImpl(&panel_width_binding);
    panel.height.setValue(10);
    // The order matters: the binding is installed last, so it stays in force and not the fixed 10.
    panel.height.setBindingImpl(&panel_height_binding);

    // The timer is not part of the item tree, so it is tied to the root as a parent object and not
    // through appendChild.
    timer.setParentObject(this);
    timer.interval.setValue(100);
}

// The body is empty because the members clean up themselves, in reverse order of declaration:
// slots and bindings go first, then the timer and the items, and the Item base last.
inline toolbar_demo::~toolbar_demo() {}
