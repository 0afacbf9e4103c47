// The root of the image loading demo, written out by hand as the UI compiler
// would emit it. Its items, one per line, children indented under their
// parent:
//
//   Rectangle image_loading (the root) — colour #808080; own string imageName, first "image222"
//     Column column — spacing 20, centred in the root
//       Text "The following image is created at runtime:" — centred horizontally
//       Image image — 120 × 120, centred horizontally; source "image://myimageprovider/" + imageName
//       Button button "Load new!" — centred horizontally; a click sets imageName to "image"
//                                   followed by three random digits, each floor(random × 2.4) (0, 1 or 2)
#pragma once

#include "demos/runtime-additions/styledefault_buttons.h"
#include "runtime/core/binding.h"
#include "runtime/core/property.h"
#include "runtime/core/signal.h"
#include "runtime/core/stringvalue.h"
#include "runtime/images/sharedimage.h"
#include "runtime/items/image.h"
#include "runtime/items/layoutitem.h"
#include "runtime/items/rectangle.h"
#include "runtime/text/textitem.h"

class image_loading : public Oru::Private::Items::Rectangle
{
public:
    using Rgba32 = Oru::PlatformInterface::Rgba32;
    using String = Oru::Private::String;

    image_loading();
    ~image_loading() override;

    Oru::Property<String> imageName;

    class column_Column : public Oru::Private::Items::Column
    {
    public:
        ~column_Column() override {}
    };
    class text__Text : public Oru::Private::Items::Text
    {
    public:
        ~text__Text() override {}
    };
    class image_Image : public Oru::Private::Items::Image
    {
    public:
        ~image_Image() override {}
    };
    class button_Button : public Lumira::Controls::StyleDefault::Button
    {
    public:
        ~button_Button() override {}
        // The integer part of a script random number (0 to 1) times 2.4, as
        // a string: "0", "1" or "2".
        static String randomDigit();
    };

    column_Column column;
    text__Text text_;
    image_Image image;
    button_Button button;

    // Centred on a parent's axis: half the parent (rounded up), less half
    // the item, truncated.
    static int centred(int parentSize, int size)
    {
        const int half = (parentSize + 1) / 2;
        return static_cast<int>(half - size * 0.5);
    }

    struct column_x_bindingFunctor {
        int operator()(image_loading *scope) const
        {
            return centred(scope->width.value(), scope->column.width.value());
        }
    };
    struct column_y_bindingFunctor {
        int operator()(image_loading *scope) const
        {
            return centred(scope->height.value(), scope->column.height.value());
        }
    };
    struct text__x_bindingFunctor {
        int operator()(image_loading *scope) const
        {
            return centred(scope->column.width.value(), scope->text_.width.value());
        }
    };
    struct image_x_bindingFunctor {
        int operator()(image_loading *scope) const
        {
            return centred(scope->column.width.value(), scope->image.width.value());
        }
    };
    struct image_source_bindingFunctor {
        Oru::SharedImage operator()(image_loading *scope) const;
    };
    struct button_x_bindingFunctor {
        int operator()(image_loading *scope) const
        {
            return centred(scope->column.width.value(), scope->button.width.value());
        }
    };

    Oru::Private::Binding<column_x_bindingFunctor, 2> column_x_binding;
    Oru::Private::Binding<column_y_bindingFunctor, 2> column_y_binding;
    Oru::Private::Binding<text__x_bindingFunctor, 2> text__x_binding;
    Oru::Private::Binding<image_x_bindingFunctor, 2> image_x_binding;
    Oru::Private::Binding<image_source_bindingFunctor, 1> image_source_binding;
    Oru::Private::Binding<button_x_bindingFunctor, 2> button_x_binding;

    static void button_onClicked_binding_slot(image_loading *scope);
    Oru::Private::Slot<image_loading, void()> button_onClicked_slot;
};
