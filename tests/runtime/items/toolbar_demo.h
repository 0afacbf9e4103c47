// The component class the UI compiler emits for this source, written out by
// hand (header only, as the test build takes its sources by pattern):
//
//   Item {
//       property int ticks: 0
//       property int barHeight: 12
//       width: 200
//       height: 100
//       Row {
//           id: toolbar
//           spacing: 4
//           Item { width: 10; height: 10 }
//           Item { width: 20; height: barHeight }
//       }
//       Item {
//           id: panel
//           anchors.left: toolbar.right
//           anchors.right: parent.right
//           height: 10
//           height: toolbar.height
//       }
//       Timer {
//           id: timer
//           interval: 100
//           onTriggered: ticks = ticks + 1
//       }
//       Component.onCompleted: barHeight = 16
//   }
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

static Oru::Private::String oruCurrentFileDir = Oru::Private::String::fromLatin1(".", 1);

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

    struct item__2_height_bindingFunctor {
        int operator()(toolbar_demo *scope) const { return scope->barHeight.value(); }
    };
    struct panel_x_bindingFunctor {
        int operator()(toolbar_demo *scope) const
        {
            return Oru::Private::Items::ItemBase::AnchorLine{
                &scope->toolbar, scope->toolbar.x.value() + scope->toolbar.width.value(), scope->toolbar.width.value()}
                .valueFor(&scope->panel);
        }
    };
    struct panel_width_bindingFunctor {
        Oru::Private::Items::AnchorLines operator()(toolbar_demo *scope) const
        {
            using AnchorLine = Oru::Private::Items::ItemBase::AnchorLine;
            Oru::Private::Items::AnchorLines lines;
            lines.hasFirst = true;
            lines.first = AnchorLine{&scope->toolbar, scope->toolbar.x.value() + scope->toolbar.width.value(),
                                     scope->toolbar.width.value()}
                              .valueFor(&scope->panel);
            lines.hasSecond = true;
            lines.second = AnchorLine{scope, scope->x.value() + scope->width.value(), scope->width.value()}.valueFor(
                &scope->panel);
            return lines;
        }
    };
    struct panel_height_bindingFunctor {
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
        scope->barHeight.setValue(16);
    }
    Oru::Private::ComponentAttachedType ComponentAttachedType_node;
    Oru::Private::Slot<toolbar_demo, void()> ComponentAttachedType_node_onCompleted_slot;
};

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

    ticks.setValue(0);
    barHeight.setValue(12);
    width.setValue(200);
    height.setValue(100);

    ItemBase::appendChild(this, &toolbar);
    toolbar.spacing.setValue(4);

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
    panel.height.setBindingImpl(&panel_height_binding);

    timer.setParentObject(this);
    timer.interval.setValue(100);
}

inline toolbar_demo::~toolbar_demo() {}
