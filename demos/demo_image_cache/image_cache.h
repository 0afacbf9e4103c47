// The root of the image cache demo, written out by hand as the UI compiler
// would emit it. Its items, one per line, children indented under their
// parent:
//
//   Rectangle image_cache (the root) — colour black; own ints reloadIn 15,
//                                      reloadInMs = reloadIn × 1000, showCountDown 3,
//                                      showCountDownMs = showCountDown × 1000, countDown 0,
//                                      infoBoxTimeoutMs 5000
//     ImageModel myImageModel
//     Timer reloadImagesTimer — after reloadInMs − showCountDownMs, once, running; then sets
//                               countDown to showCountDown, shows infoBox with
//                               "Will reload in <countDown>..." and starts countDownTextVisible
//     Timer countDownTextVisible — every 1000 ms, repeating, stopped; each tick counts countDown
//                                  down and shows "Will reload in <countDown>..."; at 0 it hides
//                                  infoBox, switches myImageModel to its other set (the model
//                                  resets), stops itself and starts reloadImagesTimer again
//     Timer infoBoxHideTimer — hides infoBox when it fires
//     (once the root is complete: infoBoxText shows "Swipe to view photos.\nContent reloads every
//      <reloadIn> seconds.", infoBox appears and infoBoxHideTimer runs once after infoBoxTimeoutMs)
//     ListView listview — fills the root, spacing 4, horizontal, model myImageModel
//       Image (the delegate) — fill mode 6, listview's width and height, source the model's path
//     Rectangle infoBox — hidden, colour white, the root's width, height infoBoxText's + 4,
//                         centred vertically
//       Text infoBoxText — centred in infoBox
#pragma once

#include "demos/demo_image_cache/imagemodel.h"
#include "demos/runtime-additions/listview.h"
#include "runtime/core/binding.h"
#include "runtime/core/componentattached.h"
#include "runtime/core/property.h"
#include "runtime/core/signal.h"
#include "runtime/core/stringvalue.h"
#include "runtime/core/timer.h"
#include "runtime/images/findimage.h"
#include "runtime/items/image.h"
#include "runtime/items/rectangle.h"
#include "runtime/text/textitem.h"

class image_cache : public Oru::Private::Items::Rectangle
{
public:
    using Rgba32 = Oru::PlatformInterface::Rgba32;
    using String = Oru::Private::String;

    image_cache();
    ~image_cache() override;

    Oru::Property<int> reloadIn;
    Oru::Property<int> reloadInMs;
    Oru::Property<int> showCountDown;
    Oru::Property<int> showCountDownMs;
    Oru::Property<int> countDown;
    Oru::Property<int> infoBoxTimeoutMs;

    class myImageModel_ImageModel : public ImageModel
    {
    public:
        ~myImageModel_ImageModel() override {}
    };
    class reloadImagesTimer_Timer : public Oru::Private::Items::Timer
    {
    public:
        ~reloadImagesTimer_Timer() override {}
    };
    class countDownTextVisible_Timer : public Oru::Private::Items::Timer
    {
    public:
        ~countDownTextVisible_Timer() override {}
    };
    class infoBoxHideTimer_Timer : public Oru::Private::Items::Timer
    {
    public:
        ~infoBoxHideTimer_Timer() override {}
    };

    // The delegate: one photo the size of the view, built by the ListView
    // with the root as its scope.
    class image : public Oru::Private::Items::Image
    {
    public:
        explicit image(image_cache *scope);
        ~image() override;

        Oru::Property<ImageModelData> model;
        image_cache *component;

        struct width_bindingFunctor {
            int operator()(image *self) const { return self->component->listview.width.value(); }
        };
        struct height_bindingFunctor {
            int operator()(image *self) const { return self->component->listview.height.value(); }
        };
        // Looked up anew at every evaluation.
        struct source_bindingFunctor {
            Oru::SharedImage operator()(image *self) const
            {
                return Oru::Private::findImageForString(String(self->model.value().path));
            }
        };

        Oru::Private::Binding<width_bindingFunctor, 1> width_binding;
        Oru::Private::Binding<height_bindingFunctor, 1> height_binding;
        Oru::Private::Binding<source_bindingFunctor, 1> source_binding;
    };

    class listview_ListView : public Oru::Private::Items::ListView<ImageModel, image, image_cache>
    {
    public:
        using ListView::ListView;
        ~listview_ListView() override {}
    };
    class infoBox_Rectangle : public Oru::Private::Items::Rectangle
    {
    public:
        ~infoBox_Rectangle() override {}
    };
    class infoBoxText_Text : public Oru::Private::Items::Text
    {
    public:
        ~infoBoxText_Text() override {}
    };

    myImageModel_ImageModel myImageModel;
    reloadImagesTimer_Timer reloadImagesTimer;
    countDownTextVisible_Timer countDownTextVisible;
    infoBoxHideTimer_Timer infoBoxHideTimer;
    Oru::Private::ComponentAttachedType ComponentAttachedType_node;
    listview_ListView listview{this};
    infoBox_Rectangle infoBox;
    infoBoxText_Text infoBoxText;

    static String reloadText(int seconds)
    {
        return String(String(String("Will reload in "), String(Oru::Private::FormattedNumberString{double(seconds)})),
                      String("..."));
    }

    struct reloadInMs_bindingFunctor {
        int operator()(image_cache *scope) const { return scope->reloadIn.value() * 1000; }
    };
    struct showCountDownMs_bindingFunctor {
        int operator()(image_cache *scope) const { return scope->showCountDown.value() * 1000; }
    };
    struct reloadImagesTimer_interval_bindingFunctor {
        int operator()(image_cache *scope) const { return scope->reloadInMs.value() - scope->showCountDownMs.value(); }
    };
    struct listview_width_bindingFunctor {
        int operator()(image_cache *scope) const { return scope->width.value(); }
    };
    struct listview_height_bindingFunctor {
        int operator()(image_cache *scope) const { return scope->height.value(); }
    };
    struct infoBox_width_bindingFunctor {
        int operator()(image_cache *scope) const { return scope->width.value(); }
    };
    struct infoBox_height_bindingFunctor {
        int operator()(image_cache *scope) const { return scope->infoBoxText.height.value() + 4; }
    };
    struct infoBox_y_bindingFunctor {
        int operator()(image_cache *scope) const
        {
            const int half = (scope->height.value() + 1) / 2;
            return static_cast<int>(half - scope->infoBox.height.value() * 0.5);
        }
    };
    struct infoBoxText_x_bindingFunctor {
        int operator()(image_cache *scope) const
        {
            const int half = (scope->infoBox.width.value() + 1) / 2;
            return static_cast<int>(half - scope->infoBoxText.width.value() * 0.5);
        }
    };
    struct infoBoxText_y_bindingFunctor {
        int operator()(image_cache *scope) const
        {
            const int half = (scope->infoBox.height.value() + 1) / 2;
            return static_cast<int>(half - scope->infoBoxText.height.value() * 0.5);
        }
    };

    Oru::Private::Binding<reloadInMs_bindingFunctor, 1> reloadInMs_binding;
    Oru::Private::Binding<showCountDownMs_bindingFunctor, 1> showCountDownMs_binding;
    Oru::Private::Binding<reloadImagesTimer_interval_bindingFunctor, 2> reloadImagesTimer_interval_binding;
    Oru::Private::Binding<listview_width_bindingFunctor, 1> listview_width_binding;
    Oru::Private::Binding<listview_height_bindingFunctor, 1> listview_height_binding;
    Oru::Private::Binding<infoBox_width_bindingFunctor, 1> infoBox_width_binding;
    Oru::Private::Binding<infoBox_height_bindingFunctor, 1> infoBox_height_binding;
    Oru::Private::Binding<infoBox_y_bindingFunctor, 2> infoBox_y_binding;
    Oru::Private::Binding<infoBoxText_x_bindingFunctor, 2> infoBoxText_x_binding;
    Oru::Private::Binding<infoBoxText_y_bindingFunctor, 2> infoBoxText_y_binding;

    // The announcement, 3 s before the reload.
    static void reloadImagesTimer_onTriggered_binding_slot(image_cache *scope)
    {
        scope->countDown.setValue(scope->showCountDown.value());
        scope->infoBoxText.text.setValue(reloadText(scope->countDown.value()));
        scope->infoBox.visible.setValue(true);
        scope->countDownTextVisible.running.setValue(true);
    }
    Oru::Private::Slot<image_cache, void()> reloadImagesTimer_onTriggered_slot;
    // Each second of the count-down; at 0 the other set is shown and the
    // next announcement timed.
    static void countDownTextVisible_onTriggered_binding_slot(image_cache *scope)
    {
        scope->countDown.setValue(scope->countDown.value() - 1);
        scope->infoBoxText.text.setValue(reloadText(scope->countDown.value()));
        if (scope->countDown.value() != 0)
            return;
        scope->infoBox.visible.setValue(false);
        scope->myImageModel.secondSet = !scope->myImageModel.secondSet;
        scope->myImageModel.modelReset();
        scope->countDownTextVisible.running.setValue(false);
        scope->reloadImagesTimer.running.setValue(true);
    }
    Oru::Private::Slot<image_cache, void()> countDownTextVisible_onTriggered_slot;
    static void infoBoxHideTimer_onTriggered_binding_slot(image_cache *scope)
    {
        scope->infoBox.visible.setValue(false);
    }
    Oru::Private::Slot<image_cache, void()> infoBoxHideTimer_onTriggered_slot;
    static void ComponentAttachedType_node_onCompleted_binding_slot(image_cache *scope)
    {
        scope->infoBoxText.text.setValue(
            String(String(String("Swipe to view photos.\nContent reloads every "),
                          String(Oru::Private::FormattedNumberString{double(scope->reloadIn.value())})),
                   String(" seconds.")));
        scope->infoBoxHideTimer.interval.setValue(scope->infoBoxTimeoutMs.value());
        scope->infoBox.visible.setValue(true);
        scope->infoBoxHideTimer.running.setValue(true);
    }
    Oru::Private::Slot<image_cache, void()> ComponentAttachedType_node_onCompleted_slot;
};
