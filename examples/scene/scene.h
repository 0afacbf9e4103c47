// The example's scene, written out by hand as the UI compiler would emit it.
// Its items, one per line, children indented under their parent:
//
//   Item scene (the root) — 320 × 240; own bool blink, first false
//     Rectangle background — the scene's width and height, colour #203040
//     Row row — at 20, 20, spacing 10
//       Rectangle — 60 × 60, colour #e04040
//       Rectangle — 60 × 60, radius 12, colour #40c060
//       Rectangle blinker — 60 × 60, colour #f0d020 while blink, else #4060e0
//     Image badge — source "images/badge.png", at 20, 110
//       NumberAnimation of badge's x — from 20 to 236 in 1000 ms, looping forever
//     Rectangle track — at 20, 190, height 12, width = badge x + badge width − 20, colour #e0e0e0
//     Timer blinkTimer — every 250 ms, repeating, running; each tick flips blink
#pragma once

#include "runtime/core/binding.h"
#include "runtime/core/property.h"
#include "runtime/core/propertyanimation.h"
#include "runtime/core/signal.h"
#include "runtime/core/timer.h"
#include "runtime/images/findimage.h"
#include "runtime/items/image.h"
#include "runtime/items/item.h"
#include "runtime/items/layoutitem.h"
#include "runtime/items/rectangle.h"

// The whole item tree is held by value, so building the scene object builds every item, animation
// and timer in it. The constructor then links them by address, which means those addresses must
// stay valid while the scene is in use. Members are destroyed in reverse order of declaration: the
// slot and the bindings go before the items they were attached to.
class scene_example : public Oru::Private::Items::Item
{
public:
    using Rgba32 = Oru::PlatformInterface::Rgba32;

    scene_example();
    ~scene_example() override {}

    Oru::Property<bool> blink;

    // The nested classes add nothing to their bases; they give each object in the scene a type of
    // its own.
    class background_Rectangle : public Oru::Private::Items::Rectangle
    {
    };
    class row_Row : public Oru::Private::Items::Row
    {
    };
    class rectangle__Rectangle : public Oru::Private::Items::Rectangle
    {
    };
    class rectangle__2_Rectangle : public Oru::Private::Items::Rectangle
    {
    };
    class blinker_Rectangle : public Oru::Private::Items::Rectangle
    {
    };
    class badge_Image : public Oru::Private::Items::Image
    {
    };
    class numberAnimation__NumberAnimation : public Oru::Private::NumberAnimation<int>
    {
    };
    class track_Rectangle : public Oru::Private::Items::Rectangle
    {
    };
    class blinkTimer_Timer : public Oru::Private::Items::Timer
    {
    };

    background_Rectangle background;
    row_Row row;
    rectangle__Rectangle rectangle_;
    rectangle__2_Rectangle rectangle__2;
    blinker_Rectangle blinker;
    badge_Image badge;
    numberAnimation__NumberAnimation numberAnimation_;
    // Holds the loop count apart from the animation, which is given a pointer to it; it therefore
    // has to be a member and not a local of the constructor.
    Oru::Private::AnimationExtraProperties numberAnimation__extraProperties;
    track_Rectangle track;
    blinkTimer_Timer blinkTimer;

    // A functor holds no state: it gets the scene as scope and computes the value afresh from the
    // scene's current properties.
    struct background_width_bindingFunctor {
        int operator()(scene_example *scope) const { return scope->width.value(); }
    };
    struct background_height_bindingFunctor {
        int operator()(scene_example *scope) const { return scope->height.value(); }
    };
    struct blinker_color_bindingFunctor {
        Rgba32 operator()(scene_example *scope) const
        {
            // Both colours carry alpha 0xFF, so the blinker is opaque in either state.
            return scope->blink.value() ? Rgba32(0xFFF0D020u) : Rgba32(0xFF4060E0u);
        }
    };
    // The track starts at x 20, so taking 20 off the badge's right edge makes both end at the same
    // place. With the badge at x 20 the track is as wide as the badge; at x 236 it is 216 wider.
    struct track_width_bindingFunctor {
        int operator()(scene_example *scope) const { return scope->badge.x.value() + scope->badge.width.value() - 20; }
    };

    // The number in each type matches how many properties its functor reads: one for the first
    // three, two for the track, which reads the badge's x and width. Change it along with the
    // functor.
    Oru::Private::Binding<background_width_bindingFunctor, 1> background_width_binding;
    Oru::Private::Binding<background_height_bindingFunctor, 1> background_height_binding;
    Oru::Private::Binding<blinker_color_bindingFunctor, 1> blinker_color_binding;
    Oru::Private::Binding<track_width_bindingFunctor, 2> track_width_binding;

    // Static, so the scene comes in as an argument; the slot was given that pointer when it was
    // constructed. Flipping blink is all a tick does here, and the blinker's colour follows
    // through its binding.
    static void blinkTimer_onTriggered_binding_slot(scene_example *scope)
    {
        scope->blink.setValue(!scope->blink.value());
    }
    Oru::Private::Slot<scene_example, void()> blinkTimer_onTriggered_slot;
};

// The initialisers only tie each binding to its evaluating function, which is instantiated with
// the value type, the scene class and the binding member itself; those three must agree with the
// functor. The properties get their bindings in the body.
inline scene_example::scene_example()
    : background_width_binding(
          &Oru::Private::handleInternalCallWithScopeObject<int, scene_example,
                                                           &scene_example::background_width_binding>),
      background_height_binding(
          &Oru::Private::handleInternalCallWithScopeObject<int, scene_example,
                                                           &scene_example::background_height_binding>),
      blinker_color_binding(&Oru::Private::handleInternalCallWithScopeObject<Rgba32, scene_example,
                                                                             &scene_example::blinker_color_binding>),
      track_width_binding(
          &Oru::Private::handleInternalCallWithScopeObject<int, scene_example, &scene_example::track_width_binding>),
      blinkTimer_onTriggered_slot(this, &scene_example::blinkTimer_onTriggered_binding_slot)
{
    using Oru::Private::Items::ItemBase;

    // Connected before the timer is set running at the end of the constructor, so no tick can come
    // without its handler.
    blinkTimer.triggered.connect(blinkTimer_onTriggered_slot);

    // The scene's own properties get their values before the bindings that read them are attached,
    // so a first evaluation would find blink false and the size 320 by 240.
    blink.setValue(false);
    width.setValue(320);
    height.setValue(240);

    // The children are appended in the order of the tree in the header comment: background, row,
    // badge, track.
    ItemBase::appendChild(this, &background);
    background.width.setBindingImpl(&background_width_binding);
    background.height.setBindingImpl(&background_height_binding);
    background.color.setValue(Rgba32(0xFF203040u));

    ItemBase::appendChild(this, &row);
    row.x.setValue(20);
    row.y.setValue(20);
    row.spacing.setValue(10);

    // The three rectangles are children of the row, not of the scene, and get no x or y here;
    // their placing is left to the row.
    ItemBase::appendChild(&row, &rectangle_);
    rectangle_.width.setValue(60);
    rectangle_.height.setValue(60);
    rectangle_.color.setValue(Rgba32(0xFFE04040u));

    ItemBase::appendChild(&row, &rectangle__2);
    rectangle__2.width.setValue(60);
    rectangle__2.height.setValue(60);
    rectangle__2.radius.setValue(12);
    rectangle__2.color.setValue(Rgba32(0xFF40C060u));

    ItemBase::appendChild(&row, &blinker);
    blinker.width.setValue(60);
    blinker.height.setValue(60);
    blinker.color.setBindingImpl(&blinker_color_binding);

    ItemBase::appendChild(this, &badge);
    // The same value as the animation's from, so the badge already stands at the start of its path
    // before the first animated step.
    badge.x.setValue(20);
    badge.y.setValue(110);
    // No width is set for the badge in this constructor, although the track's width depends on it.
    badge.source.setValue(Oru::Private::findImageForString("images/badge.png"));

    // The animation and the timer are not appended as children like the items; they are given the
    // scene as their parent object.
    numberAnimation_.setParentObject(this);
    numberAnimation__extraProperties.loops.setValue(-1);
    numberAnimation_.setExtraProperties(&numberAnimation__extraProperties, false);
    numberAnimation_.from.setValue(20);
    numberAnimation_.to.setValue(236);
    numberAnimation_.duration.setValue(1000);
    // Attached to its target last, when the loop count, the end values and the duration are all in
    // place. From here on the badge's x is the animation's to write, and the track's width follows
    // it through its binding.
    numberAnimation_.on(&badge.x);

    ItemBase::appendChild(this, &track);
    track.x.setValue(20);
    track.y.setValue(190);
    track.height.setValue(12);
    track.width.setBindingImpl(&track_width_binding);
    track.color.setValue(Rgba32(0xFFE0E0E0u));

    blinkTimer.setParentObject(this);
    blinkTimer.interval.setValue(250);
    blinkTimer.repeat.setValue(true);
    // Set last, so that the timer starts with its interval and repeat mode already chosen.
    blinkTimer.running.setValue(true);
}
