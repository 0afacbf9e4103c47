/*
 * Builds the demo's item tree in two constructors. The root connects its timers, sets plain values
 * and bindings, and appends the list and the box; the delegate ties its size to the list and its
 * picture to its row. Bound values come from functors in the header, each reading the object it is
 * handed as scope. At run time two timers hand over to each other: the announcement starts the
 * count-down, which at 0 flips and resets the model and starts the announcement's wait again.
 */
#include "demos/demo_image_cache/image_cache.h"

using Oru::Private::handleInternalCallWithScopeObject;
using Oru::SharedImage;
using Oru::Private::Items::ItemBase;

// Keeps the root in component, through which the size functors reach the list, so the root must
// outlive its delegates. The row is not set here: the source functor reads it from model when
// evaluated.
image_cache::image::image(image_cache *scope)
    : component(scope), width_binding(&handleInternalCallWithScopeObject<int, image, &image::width_binding>),
      height_binding(&handleInternalCallWithScopeObject<int, image, &image::height_binding>),
      source_binding(&handleInternalCallWithScopeObject<SharedImage, image, &image::source_binding>)
{
    // A fill mode past the named ones: the photo at its natural size.
    fillMode.setValue(static_cast<FillMode>(6));
    // Each photo takes the list's full size: in a list 540 wide with spacing 4, the second photo
    // starts at 544.
    width.setBindingImpl(&width_binding);
    height.setBindingImpl(&height_binding);
    source.setBindingImpl(&source_binding);
}

// Members go in reverse order: bindings, model.
image_cache::image::~image() {}

// Binding and slot members are declared after the items, so they exist only once the initialiser
// list is done; that is why they are attached in the body.
image_cache::image_cache()
    : reloadInMs_binding(&handleInternalCallWithScopeObject<int, image_cache, &image_cache::reloadInMs_binding>),
      showCountDownMs_binding(
          &handleInternalCallWithScopeObject<int, image_cache, &image_cache::showCountDownMs_binding>),
      reloadImagesTimer_interval_binding(
          &handleInternalCallWithScopeObject<int, image_cache, &image_cache::reloadImagesTimer_interval_binding>),
      listview_width_binding(
          &handleInternalCallWithScopeObject<int, image_cache, &image_cache::listview_width_binding>),
      listview_height_binding(
          &handleInternalCallWithScopeObject<int, image_cache, &image_cache::listview_height_binding>),
      infoBox_width_binding(&handleInternalCallWithScopeObject<int, image_cache, &image_cache::infoBox_width_binding>),
      infoBox_height_binding(
          &handleInternalCallWithScopeObject<int, image_cache, &image_cache::infoBox_height_binding>),
      infoBox_y_binding(&handleInternalCallWithScopeObject<int, image_cache, &image_cache::infoBox_y_binding>),
      infoBoxText_x_binding(&handleInternalCallWithScopeObject<int, image_cache, &image_cache::infoBoxText_x_binding>),
      infoBoxText_y_binding(&handleInternalCallWithScopeObject<int, image_cache, &image_cache::infoBoxText_y_binding>),
      reloadImagesTimer_onTriggered_slot(this, &image_cache::reloadImagesTimer_onTriggered_binding_slot),
      countDownTextVisible_onTriggered_slot(this, &image_cache::countDownTextVisible_onTriggered_binding_slot),
      infoBoxHideTimer_onTriggered_slot(this, &image_cache::infoBoxHideTimer_onTriggered_binding_slot),
      ComponentAttachedType_node_onCompleted_slot(this,
                                                  &image_cache::ComponentAttachedType_node_onCompleted_binding_slot)
{
    // Connected before any timer is set running below, so that no tick goes unheard.
    reloadImagesTimer.triggered.connect(reloadImagesTimer_onTriggered_slot);
    countDownTextVisible.triggered.connect(countDownTextVisible_onTriggered_slot);
    infoBoxHideTimer.triggered.connect(infoBoxHideTimer_onTriggered_slot);
    ComponentAttachedType_node.completed.connect(ComponentAttachedType_node_onCompleted_slot);

    color.setValue(Rgba32(0xFF000000u));
    reloadIn.setValue(15);
    reloadInMs.setBindingImpl(&reloadInMs_binding);
    // Must be at least 1, because the count-down ends on exactly 0: from 3 the ticks give 2, 1, 0.
    showCountDown.setValue(3);
    showCountDownMs.setBindingImpl(&showCountDownMs_binding);
    countDown.setValue(0);
    infoBoxTimeoutMs.setValue(5000);

    myImageModel.setParentObject(this);

    reloadImagesTimer.setParentObject(this);
    // 15 × 1000 − 3 × 1000 = 12000 ms of waiting; the three one-second ticks complete the 15 s.
    // reloadIn must therefore exceed showCountDown.
    reloadImagesTimer.interval.setBindingImpl(&reloadImagesTimer_interval_binding);
    reloadImagesTimer.running.setValue(true);
    reloadImagesTimer.repeat.setValue(false);

    countDownTextVisible.setParentObject(this);
    countDownTextVisible.interval.setValue(1000);
    countDownTextVisible.repeat.setValue(true);
    countDownTextVisible.running.setValue(false);

    // Gets its interval and its start from the completion handler, which reads infoBoxTimeoutMs at
    // that moment.
    infoBoxHideTimer.setParentObject(this);

    ItemBase::appendChild(this, &listview);
    listview.x.setValue(0);
    listview.y.setValue(0);
    listview.width.setBindingImpl(&listview_width_binding);
    listview.height.setBindingImpl(&listview_height_binding);
    listview.spacing.setValue(4);
    listview.orientation.setValue(Oru::Private::Builtins::GlobalKeObject::Horizontal);
    listview.model.setValue(&myImageModel);

    // Appended after the list so that the box is drawn over the photos.
    ItemBase::appendChild(this, &infoBox);
    infoBox.visible.setValue(false);
    infoBox.color.setValue(Rgba32(0xFFFFFFFFu));
    infoBox.width.setBindingImpl(&infoBox_width_binding);
    infoBox.height.setBindingImpl(&infoBox_height_binding);
    // With a root 960 high and a text 24 high, the box is 28 high and its y is 480 − 14 = 466.
    infoBox.y.setBindingImpl(&infoBox_y_binding);

    ItemBase::appendChild(&infoBox, &infoBoxText);
    // The box's height depends on the text's height but not on its position, so centring the text
    // in the box makes no binding loop.
    infoBoxText.x.setBindingImpl(&infoBoxText_x_binding);
    infoBoxText.y.setBindingImpl(&infoBoxText_y_binding);
}

// Members go in reverse order: slots, bindings, infoBoxText, infoBox, listview, the completion node, the timers,
// myImageModel, then the properties.
image_cache::~image_cache() {}
